#include "knobshell/shell/command_history.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/user_state_folder.h"

namespace Knobshell {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
// A shell holds the lock for one append or one rewrite; a holder that keeps it this long is stuck,
// and the line stays in memory rather than hang the prompt.
constexpr int kLockWaitMs = 2000;
// Each retry means another shell renamed a rewritten file over the one just locked.
constexpr int kOpenAttempts = 8;
// More lines than the file may hold before it is rewritten: what is not worth counting exactly.
constexpr std::size_t kTooManyLines = CommandHistory::kTrimLines + 1;

bool Kept(std::string_view line) {
  return line.find_first_not_of(" \t") != std::string_view::npos &&
         line.size() <= CommandHistory::kMaxLineLength;
}

// The newest lines of a history file.
struct NewestLines {
  std::vector<std::string> lines;  // oldest first, each once, at most kMaxLines, all Kept
  std::size_t lineFeeds = 0;       // in the bytes looked at
  bool wholeFile = false;          // every byte was looked at
  bool unterminated = false;       // the last line has no line feed: a writer stopped half way
  bool failed = false;             // a read failed: `lines` may miss some

  // Whether the file holds exactly `lines` and nothing else.
  bool Compact() const { return wholeFile && !unterminated && lineFeeds == lines.size(); }
};

// Reads a file from its end a chunk at a time, putting each line together back to front, until it
// has kMaxLines different lines or has looked at kMaxReadBytes. A line longer than kMaxLineLength
// is passed over without being held.
class NewestLinesReader {
 public:
  NewestLines Read(int fd, std::uint64_t size) {
    newestFirst_.reserve(CommandHistory::kMaxLines);  // never reallocated: `seen_` views its strings
    const std::uint64_t lowest = size - std::min<std::uint64_t>(size, CommandHistory::kMaxReadBytes);
    std::string chunk(kChunkBytes, '\0');
    std::uint64_t offset = size;
    while (offset > lowest && !Full()) {
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, offset - lowest));
      offset -= length;
      if (Platform::ReadAt(fd, offset, chunk.data(), length) != static_cast<std::int64_t>(length)) {
        result_.failed = true;  // a read error, or the file was cut short under us
        return Finish();
      }
      std::size_t end = length;
      for (std::size_t index = length; index > 0 && !Full(); --index) {
        if (chunk[index - 1] != '\n') {
          continue;
        }
        Prepend(std::string_view(chunk).substr(index, end - index));
        EndLine();
        ++result_.lineFeeds;
        end = index - 1;
      }
      if (!Full()) {
        Prepend(std::string_view(chunk).substr(0, end));
      }
    }
    if (offset == 0 && !Full()) {
      EndLine();  // the file's first line
      result_.wholeFile = true;
    }
    return Finish();
  }

 private:
  bool Full() const { return newestFirst_.size() >= CommandHistory::kMaxLines; }

  void Prepend(std::string_view piece) {
    if (tooLong_) {
      return;
    }
    if (line_.size() + piece.size() > CommandHistory::kMaxLineLength) {
      tooLong_ = true;
      line_.clear();
      return;
    }
    line_.insert(0, piece);
  }

  // The line put together so far is whole: a line feed or the file's start is before it.
  void EndLine() {
    const bool terminated = result_.lineFeeds > 0;  // a line feed follows it
    if (!terminated && line_.empty() && !tooLong_) {
      return;  // nothing after the last line feed
    }
    result_.unterminated = result_.unterminated || !terminated;
    if (!tooLong_ && Kept(line_) && !seen_.contains(line_)) {
      newestFirst_.push_back(std::move(line_));
      seen_.insert(newestFirst_.back());
    }
    line_.clear();
    tooLong_ = false;
  }

  NewestLines Finish() {
    seen_.clear();
    result_.lines.assign(std::make_move_iterator(newestFirst_.rbegin()),
                         std::make_move_iterator(newestFirst_.rend()));
    return std::move(result_);
  }

  NewestLines result_;
  std::vector<std::string> newestFirst_;
  std::unordered_set<std::string_view> seen_;
  std::string line_;      // the end of the line being read, at most kMaxLineLength bytes
  bool tooLong_ = false;  // the line being read is longer: its bytes are dropped
};

NewestLines ReadNewestLines(int fd, std::uint64_t size) { return NewestLinesReader().Read(fd, size); }

// Line feeds in [from, to) of the file open on `fd`; kTooManyLines past kMaxReadBytes or when the
// bytes cannot be read, which has the file rewritten from what can be.
std::size_t CountLineFeeds(int fd, std::uint64_t from, std::uint64_t to) {
  if (to - from > CommandHistory::kMaxReadBytes) {
    return kTooManyLines;
  }
  std::string chunk(kChunkBytes, '\0');
  std::size_t count = 0;
  while (from < to) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, to - from));
    if (Platform::ReadAt(fd, from, chunk.data(), length) != static_cast<std::int64_t>(length)) {
      return kTooManyLines;
    }
    count += static_cast<std::size_t>(std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(length), '\n'));
    from += length;
  }
  return count;
}

std::string FileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

// The history file open for reading and appending and locked, and still the file at the path:
// another shell may have renamed a rewritten file over it while this one waited for the lock.
class CommandHistory::OpenHistory {
 public:
  enum class Result {
    Open,
    NotAFile,  // a symbolic link or something other than a regular file is at the path
    Failed,
  };

  Result Open(const std::string& path) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      fd_ = Platform::OpenForAppending(path);
      if (!fd_) {
        return errno == ELOOP || errno == EINVAL ? Result::NotAFile : Result::Failed;
      }
      lock_ = Platform::FileLock(fd_.Get(), kLockWaitMs);
      if (!lock_.Held() || !Platform::StatusOf(fd_.Get(), status_)) {
        return Result::Failed;
      }
      Platform::FileStatus named;
      if (Platform::StatusOfName(path, named) && named.SameFile(status_)) {
        return Result::Open;
      }
      lock_ = {};
      fd_.Reset();
    }
    return Result::Failed;
  }

  // Looks at the file again, after this shell appended to it.
  bool Refresh() { return Platform::StatusOf(fd_.Get(), status_); }

  Platform::NativeHandle Fd() const { return fd_.Get(); }
  const Platform::FileStatus& Status() const { return status_; }

 private:
  Platform::UniqueFd fd_;
  Platform::FileLock lock_;  // on fd_: declared after it, so released before it is closed
  Platform::FileStatus status_;
};

CommandHistory::CommandHistory(std::string path) : path_(std::move(path)) {}

void CommandHistory::Load() {
  if (path_.empty()) {
    return;
  }
  // Only a regular file, opened without waiting: a FIFO at the path cannot hold the prompt up.
  const Platform::UniqueFd file = Platform::OpenRegularFile(path_);
  if (!file) {
    return;
  }
  // Keeps a line another shell is appending from being read half written; a stuck holder only
  // risks that.
  const Platform::FileLock lock(file.Get(), kLockWaitMs);
  Platform::FileStatus status;
  if (!Platform::StatusOf(file.Get(), status)) {
    return;
  }
  NewestLines newest = ReadNewestLines(file.Get(), status.size);
  if (lines_.empty()) {
    lines_ = std::move(newest.lines);
  } else {
    for (const std::string& line : newest.lines) {
      Remember(line);
    }
  }
  const bool counted = newest.wholeFile && !newest.failed;
  seen_ = {status.device, status.inode, status.size, counted ? newest.lineFeeds : kTooManyLines};
}

void CommandHistory::Remember(const std::string& line) {
  lines_.erase(std::remove(lines_.begin(), lines_.end(), line), lines_.end());
  lines_.push_back(line);
  if (lines_.size() > kMaxLines) {
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(lines_.size() - kMaxLines));
  }
}

bool CommandHistory::Add(const std::string& line) {
  if (!Kept(line)) {
    return true;
  }
  Remember(line);
  if (path_.empty()) {
    return true;
  }
  if (!Platform::MakeParentFolders(path_)) {
    return false;
  }
  OpenHistory file;
  switch (file.Open(path_)) {
    case OpenHistory::Result::Open:
      break;
    case OpenHistory::Result::NotAFile:
      return SaveWhole();
    case OpenHistory::Result::Failed:
      return false;
  }
  CatchUp(file);
  const std::uint64_t size = file.Status().size;
  std::string text;
  char last = '\n';
  if (size > 0 && Platform::ReadAt(file.Fd(), size - 1, &last, 1) != 1) {
    last = '\0';
  }
  if (last != '\n') {
    text = "\n";  // ends the line a writer left unfinished, rather than run on from it
    ++seen_.lines;
  }
  text += line;
  text += '\n';
  if (!Platform::AppendAll(file.Fd(), text)) {
    return false;  // what did land is counted at the next look
  }
  seen_.size = size + text.size();
  ++seen_.lines;
  appended_ = true;
  if (seen_.lines <= kTrimLines) {
    return true;
  }
  if (!file.Refresh()) {
    return false;
  }
  const NewestLines newest = ReadNewestLines(file.Fd(), file.Status().size);
  return !newest.failed && Rewrite(file, newest.lines);  // part of the file would drop lines
}

bool CommandHistory::Compact() {
  if (!appended_ || path_.empty()) {
    return true;
  }
  OpenHistory file;
  switch (file.Open(path_)) {
    case OpenHistory::Result::Open:
      break;
    case OpenHistory::Result::NotAFile:
      appended_ = false;  // not the file this shell appended to any more
      return true;
    case OpenHistory::Result::Failed:
      return false;
  }
  const NewestLines newest = ReadNewestLines(file.Fd(), file.Status().size);
  if (newest.failed) {
    return false;
  }
  if (newest.Compact()) {
    appended_ = false;
    return true;
  }
  return Rewrite(file, newest.lines);
}

void CommandHistory::CatchUp(const OpenHistory& file) {
  const Platform::FileStatus& now = file.Status();
  if (now.device != seen_.device || now.inode != seen_.inode || now.size < seen_.size) {
    seen_ = {now.device, now.inode, 0, 0};  // rewritten by another shell: a file to count anew
  }
  seen_.lines = std::min(seen_.lines + CountLineFeeds(file.Fd(), seen_.size, now.size), kTooManyLines);
  seen_.size = now.size;
}

bool CommandHistory::Rewrite(const OpenHistory& file, const std::vector<std::string>& lines) {
  Platform::FileStatus written;
  if (!Platform::ReplaceHeldFile(path_, file.Fd(), FileText(lines), &written)) {
    return false;
  }
  seen_ = {written.device, written.inode, written.size, lines.size()};
  appended_ = false;
  return true;
}

bool CommandHistory::SaveWhole() {
  Platform::FileStatus written;
  if (!Platform::ReplaceFile(path_, FileText(lines_), &written)) {
    return false;
  }
  seen_ = {written.device, written.inode, written.size, lines_.size()};
  return true;
}

std::string HistoryFilePath(char* (*getenv)(const char*)) {
  const std::string folder = Platform::UserStateFolder(getenv);
  if (folder.empty()) {
    return {};
  }
  return (std::filesystem::path(folder) / "knobshell" / "history").string();
}

}  // namespace Knobshell
