// A text file that receives whole lines only: each append is one write() call (the rest of a
// short one is tried again), and an append the disk cannot take whole (a full disk, a size
// limit) is cut back off the file, so a reader never finds a line cut in the middle.
#pragma once
#include <string>
#include <sys/types.h>

namespace ctb {

class WholeLineFile {
 public:
  WholeLineFile() = default;
  ~WholeLineFile() { Close(); }
  WholeLineFile(const WholeLineFile&) = delete;
  WholeLineFile& operator=(const WholeLineFile&) = delete;

  // Creates the file (replacing one of that name); false when it cannot be made.
  bool Create(const std::string& hostPath);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends bytes (one or more whole lines); false, with errno saying why, and the file as it
  // was, when they could not all be written.
  bool Append(const std::string& bytes);
  // Closes the file; false when the close failed.
  bool Close();

 private:
  int fd_ = -1;
  off_t end_ = 0;  // the end of the last whole append
};

}  // namespace ctb
