// tx26: an output file that is never left half-written. It is written
// under a new temporary name beside its final name and renamed over it
// when complete; a failure, or a signal that ends the tool, removes it.
#pragma once

#include <string>

namespace tx26 {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Prepares the output: a temporary file made exclusively, with an
  // unpredictable name, in OUT's directory. "-" is standard output, written
  // through a temporary file in TMPDIR and copied out when complete. An
  // existing file that is not a regular one (a device such as /dev/null, a
  // pipe) cannot be replaced by a rename and is written in place.
  // Reports on stderr and returns false on failure.
  bool Open(const std::string &path);
  // The name under which the toolkit is to write.
  const std::string &name_for_writer() const { return writer_name_; }
  // Makes the written file OUT: flushed to disk, given OUT's permissions
  // (those of the file it replaces, else the usual ones), renamed over OUT;
  // or copied to standard output. Reports and removes the temporary file
  // on failure.
  bool Commit();
  // Starts the write-out to the disk of what has been written so far,
  // without waiting for it, so that Commit's flush has less left to wait
  // for (nothing for standard output or a file written in place).
  void StartWriteOut() const;
  // Removes the temporary file (nothing when committed or in place).
  void Discard();

 private:
  std::string path_;
  std::string temp_;
  std::string writer_name_;
  int fd_ = -1;
  unsigned mode_ = 0;
  bool to_stdout_ = false;
};

}  // namespace tx26
