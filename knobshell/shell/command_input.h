#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace Knobshell {

// Where command lines come from: the console (borrowed) or a command file (owned, closed with
// this object), read as text a line at a time.
class CommandInput {
 public:
  // A read takes at most this many characters; a longer line arrives as several.
  static constexpr std::size_t kMaxLineLength = 1023;

  static CommandInput Borrow(std::FILE* stream);
  // Opens a command file for reading: a regular file, a FIFO or pipe (a named pipe, a process
  // substitution, /dev/stdin) or a character device. Nothing when it cannot be opened or is none
  // of those (a directory opens, but every read of it fails). A pipe or device may block the
  // open and the reads until its writer delivers: that wait is what the caller asked for.
  static std::optional<CommandInput> Open(const std::string& path);

  // Reads up to and including the next line feed, or kMaxLineLength characters, whichever comes
  // first. False at end of input, or on a read error, when nothing was read; Failed() tells the
  // two apart.
  bool ReadLine(std::string& line);

  // Whether a read failed (rather than reaching the end of the input).
  bool Failed() const { return failed_; }
  bool IsFile() const { return owned_ != nullptr; }
  // The command file's name as given; empty for a borrowed stream.
  const std::string& Path() const { return path_; }
  // Closes a command file now instead of at destruction; nothing can be read afterwards.
  void Close();

 private:
  struct Closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
  };
  CommandInput(std::FILE* stream, bool owned, std::string path);

  std::FILE* stream_;
  std::unique_ptr<std::FILE, Closer> owned_;
  std::string path_;
  bool failed_ = false;
};

// Drops the line feed that ends a line, and a carriage return before it, so command files with
// Windows line ends work. A carriage return that ends the line without a line feed (the line feed
// is cut off by the read limit, or missing on the last line) is dropped as well.
void StripLineEnd(std::string& line);

}  // namespace Knobshell
