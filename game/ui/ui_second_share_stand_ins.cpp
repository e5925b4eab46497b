#include "game/foundation/not_built_yet.h"
#include "game/ui/storage_request.h"
#include "game/ui/tagged_text_file.h"

namespace game {

// Until the storage selector and the tagged text file are built: no request is ever pending,
// and the list stays empty.
StorageRequest& StorageRequestRecord() {
  static StorageRequest request;
  return request;
}

void PostStorageStatusMessage(StorageRequest&) { NotBuiltYet("ui", "PostStorageStatusMessage"); }

TaggedTextFile& TaggedText() {
  static TaggedTextFile file;
  return file;
}

void TaggedTextFile::Load(std::string_view) { NotBuiltYet("ui", "TaggedTextFile::Load"); }

}  // namespace game
