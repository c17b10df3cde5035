// tx26: the tool's private temporary directory and what a signal that ends
// the tool cleans up.
//
// The toolkit keeps the cells of an open file in a pool file (PMF<n>.TMP)
// in TEMP, named from a counter shared with every other program using the
// same directory. tx26 makes a directory of its own (mkdtemp, mode 0700)
// in the user's temporary directory and gives it to the toolkit as TEMP
// before TSYSINIT: the pool files, the copy of a standard input, and the
// gathered standard output go there. It is removed with its contents on
// every exit, and by the handler of SIGINT, SIGTERM, SIGHUP and SIGQUIT
// (and of SIGPIPE and SIGXFSZ, met while writing), which also removes the
// pending output file (see outfile.h).
#pragma once

#include <string>

namespace tx26 {

// Makes the directory in the user's temporary directory (TEMP, else TMP,
// else TMPDIR, else /tmp: the toolkit's own order), sets TEMP to it and
// installs the signal handlers. Returns false when it cannot be made
// (reported on stderr when asked; TEMP is then left as it was).
bool MakePrivateTempDir(bool report);
// Removes the directory and everything in it (nothing when none was made).
void RemovePrivateTempDir();
// The private directory ("" before MakePrivateTempDir), and the user's
// temporary directory it lies in.
const std::string &PrivateTempDir();
const std::string &UserTempDir();

// The output file being written, removed by the signal handler ("" for
// none). Signals are blocked while it changes.
void SetPendingOutput(const std::string &path);
// Installs the handlers (done by MakePrivateTempDir; again does nothing).
// A signal that is ignored at start (nohup) stays ignored.
void WatchSignals();

// Blocks the signals above in the calling thread (for helper threads, so
// that the handler runs on the main thread).
void BlockCleanupSignals();

}  // namespace tx26
