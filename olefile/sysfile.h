// The few file services the compound-file reader needs: open a regular
// file for reading and read at an offset. TXOLE keeps its own, as it links
// against nothing of the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace txole {

// A descriptor of a regular file opened for reading (close-on-exec), and
// its size; -1 when it cannot be opened or is no regular file (a
// directory, a FIFO or a device would fail or block later).
int open_regular(const char *path, uint64_t *size);

// Reads up to count bytes at offset, retrying interrupted and partial
// reads; the count read (fewer only at the end of the file), or -1.
int64_t read_at(int fd, void *buf, size_t count, uint64_t offset);

void close_file(int fd);

}  // namespace txole
