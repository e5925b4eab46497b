/*
 * Reads game files from an open handle or from a copy in memory, and turns failures into the
 * disc-error path. A DataFile is opened, optionally loaded to memory, then read; Open sets the
 * size that LoadToMemory uses for its buffer. The slot routines work without a DataFile and keep
 * the path only to name it on failure.
 */
#include "game/foundation/data_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "game/foundation/disc_error.h"

namespace game {
namespace {

// Files the console could not address (4 GiB and more) count as unreadable.
bool DataFileSizeFits(const GameFile& file) {
  return file.Size() <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

DataFile::~DataFile() {
  if (is_open_) Close();
}

// Returns only when fail_is_fatal_ is clear, so callers can end with return Failed() in both
// cases.
bool DataFile::Failed() {
  if (fail_is_fatal_) DiscErrorLoop(path_);
  return false;
}

bool DataFile::Open(std::string_view path) {
  if (is_open_) Close();
  path_.assign(path);
  position_ = 0;
  handle_ = GameFiles().Open(path, FileOpenMode::kRead);
  // The size is checked before it is narrowed to 32 bits below.
  if (handle_ == nullptr || !DataFileSizeFits(*handle_)) {
    handle_.reset();
    return Failed();
  }
  size_ = static_cast<uint32_t>(handle_->Size());
  is_open_ = true;
  return true;
}

bool DataFile::Read(void* destination, uint32_t count) {
  if (in_memory_) {
    const uint32_t remaining = size_ > position_ ? size_ - position_ : 0;
    const uint32_t copied = std::min(count, remaining);
    if (copied == 0) return Failed();
    std::memcpy(destination, buffer_.get() + position_, copied);
    position_ += copied;
    // With 10 bytes left and a count of 16, 10 are copied, 6 become 0xFF and position_ ends at
    // size_.
    if (count > remaining) {
      std::memset(static_cast<uint8_t*>(destination) + remaining, 0xFF, count - remaining);
      return Failed();
    }
    return true;
  }
  uint32_t read = 0;
  if (handle_ == nullptr || !handle_->Read(destination, count, &read)) return Failed();
  position_ += read;
  if (read != count) return Failed();
  return true;
}

// Call this before any streamed Read: the handle reads on from where it stands, so after 16 bytes
// of a 100-byte file only 84 would arrive and the load would count as failed.
void DataFile::LoadToMemory() {
  buffer_ = std::make_unique<uint8_t[]>(size_);
  uint32_t read = 0;
  const bool ok = handle_ != nullptr && handle_->Read(buffer_.get(), size_, &read) && read == size_;
  if (!ok && fail_is_fatal_) DiscErrorLoop(path_);
  in_memory_ = true;
}

void DataFile::Close() {
  handle_.reset();
  is_open_ = false;
  if (in_memory_) {
    buffer_.reset();
    in_memory_ = false;
  }
}

bool OpenFileOrDie(FileHandleSlot& slot, std::string_view path, bool forWriting) {
  slot.file.reset();
  slot.path.assign(path);
  slot.file = GameFiles().Open(path, forWriting ? FileOpenMode::kCreateWrite : FileOpenMode::kRead);
  if (slot.file == nullptr) DiscErrorLoop(path);
  return true;
}

bool ReadFileOrDie(FileHandleSlot& slot, void* destination, uint32_t count) {
  if (slot.file == nullptr) return false;
  uint32_t read = 0;
  if (!slot.file->Read(destination, count, &read) || read != count) DiscErrorLoop(slot.path);
  return true;
}

}  // namespace game
