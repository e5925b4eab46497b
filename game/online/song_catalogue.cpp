/*
 * Keeps the song catalogue: three lists of groups, songs and parameter sets, ordered by id, with
 * lookups by position, id or name. Songs and sets are also chained to their group, and RemoveGroup
 * uses those chains to take a whole group out of all three lists and delete it. Content groups are
 * mounted and closed through the content calls, and the two bulk removals drop them under
 * CatalogueLock(). The catalogue is one global object, built by ConstructSongCatalogue or on first
 * use.
 */
#include "game/online/song_catalogue.h"

#include <cstring>
#include <optional>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_resources.h"
#include "runtime/gpu/device.h"

namespace game {
namespace {

// Optional so that the static initialiser builds it at its position in the start-up order, as
// the game does, and the exit routine can take it down again.
std::optional<SongCatalogue> g_songCatalogue;

// The n-th value of a list, or null.
template <typename T>
T* NthOf(const PtrList<T>& list, int32_t n) {
  if (n < 0) return nullptr;
  T* found = nullptr;
  int32_t index = 0;
  // ForEach visits the whole list, so the null test makes later values pass untouched. The index
  // advances only until the match: for n = 2 it skips values 0 and 1 and keeps the third.
  list.ForEach([&](T* value) {
    if (found == nullptr && index++ == n) found = value;
  });
  return found;
}

// The first value for which `match` holds, or null.
template <typename T, typename Match>
T* FirstOf(const PtrList<T>& list, Match&& match) {
  T* found = nullptr;
  list.ForEach([&](T* value) {
    // `match` is not called again after the first hit, which a stateful matcher such as
    // GetPoolParameterSet's counter may rely on.
    if (found == nullptr && match(*value)) found = value;
  });
  return found;
}

// Ids ascend as unsigned values; a second element with an id is refused.
template <typename T, typename IdOf>
bool InsertById(PtrList<T>& list, T* value, IdOf&& idOf) {
  // The unsigned view puts negative ids last: -1 compares as 0xFFFFFFFF.
  const uint32_t id = static_cast<uint32_t>(idOf(*value));
  // Ids that arrive in ascending order are appended here without a walk.
  if (list.empty() || static_cast<uint32_t>(idOf(*list.Back())) < id) {
    list.PushBack(value);
    return true;
  }
  for (auto it = list.Begin(); it != list.End(); list.Advance(it)) {
    const uint32_t other = static_cast<uint32_t>(idOf(*list.Value(it)));
    if (other == id) return false;
    // The first larger id marks the place: 5 going into 2, 4, 7 is put before 7. On a false return
    // nothing was stored, so the value is still the caller's.
    if (other > id) {
      list.Insert(it, value);
      return true;
    }
  }
  list.PushBack(value);
  return true;
}

void ReleasePicture(SongGroup& group) {
  if (group.picture == nullptr) return;
  if (loom::gpu::D3DDevice* device = Display().device) device->Release(group.picture);
  // Cleared so that a repeated call returns at the first test and cannot release the picture
  // twice.
  group.picture = nullptr;
}

// Building the views from data() ends each name at its terminator, so leftover characters behind
// it do not make equal items differ.
bool SameContent(const loom::content::ContentData& a, const loom::content::ContentData& b) {
  return a.deviceId == b.deviceId && a.contentType == b.contentType &&
         std::u16string_view(a.displayName.data()) == std::u16string_view(b.displayName.data()) &&
         loom::content::ContentFileName(a) == loom::content::ContentFileName(b);
}

}  // namespace

ParameterTable::ParameterTable() {
  const auto& md = md::Data();
  headerValue1 = headerValue2 = headerValue3 = value4 = md.kSongDefaultA;
  value5 = value6 = value7 = md.kSongDefaultB;
}

SongGroup::SongGroup() { values.fill(md::Data().kSongDefaultB); }

SongGroup::~SongGroup() = default;

Song::Song() {
  for (auto& triple : triples) triple.fill(md::Data().kSongDefaultB);
}

// Follows the links themselves, so an empty chain and a filled one take the same path.
// `song->next` must be null on entry: a longer tail would be linked in while the count rises by
// one. Order of adding is the order GetNthSong counts in.
void SongGroup::AddSong(Song* song) {
  Song** link = &firstSong;
  while (*link != nullptr) link = &(*link)->next;
  *link = song;
  ++songCount;
}

void SongGroup::AddParameterSet(SongParameterSet* set) {
  SongParameterSet** link = &firstParameterSet;
  while (*link != nullptr) link = &(*link)->next;
  *link = set;
  ++parameterSetCount;
}

// Running off the end leaves `song` null, so an n at or past the count gives null.
Song* SongGroup::GetNthSong(int32_t n) const {
  if (n < 0) return nullptr;
  Song* song = firstSong;
  for (int32_t k = 0; song != nullptr && k < n; ++k) song = song->next;
  return song;
}

// Having nothing to close counts as success. If the close fails, `contentOpen` stays set and the
// call can be tried again.
bool SongGroup::CloseContent() {
  if (isContent == 0 || contentOpen == 0) return true;
  if (loom::content::XContentClose(rootName, nullptr) != loom::system::kErrorSuccess) return false;
  contentOpen = 0;
  return true;
}

bool SongGroup::MountContent() {
  // A group without a content item needs no mounting, so it succeeds and leaves `contentOpen`
  // alone.
  if (content == nullptr) return true;
  // No overlapped block is passed, so the result is known on return and the flag can be set from
  // it.
  const bool opened =
      loom::content::XContentCreate(kContentUserIndex, rootName, content.get(),
                                    loom::content::kContentOpenExisting, nullptr, nullptr,
                                    nullptr) == loom::system::kErrorSuccess;
  contentOpen = opened ? 1 : 0;
  return opened;
}

SongGroup* SongCatalogue::GetGroup(int32_t n) const { return NthOf(groups, n); }

// The inverse of GetGroup. The loop ends at the first null position, so an unlisted or null group
// gives -1.
int32_t SongCatalogue::GroupIndex(const SongGroup* group) const {
  for (int32_t n = 0; SongGroup* listed = GetGroup(n); ++n) {
    if (listed == group) return n;
  }
  return -1;
}

SongGroup* SongCatalogue::FindGroup(int32_t id) const {
  return FirstOf(groups, [&](const SongGroup& group) { return group.id == id; });
}

Song* SongCatalogue::GetListItem(int32_t n) const { return NthOf(songs, n); }

Song* SongCatalogue::FindListItem(int32_t id) const {
  return FirstOf(songs, [&](const Song& song) { return song.id == id; });
}

Song* SongCatalogue::FindByName(std::string_view name) const {
  return FirstOf(songs, [&](const Song& song) { return song.baseName == name; });
}

SongParameterSet* SongCatalogue::FindInThirdList(int32_t id) const {
  return FirstOf(parameterSets, [&](const SongParameterSet& set) { return set.id == id; });
}

SongParameterSet* SongCatalogue::FindInThirdListByName(std::string_view songName,
                                                       int32_t slot) const {
  return FirstOf(parameterSets, [&](const SongParameterSet& set) {
    return set.song != nullptr && set.song->baseName == songName && set.slot == slot;
  });
}

SongParameterSet* SongCatalogue::FindParameterSetBySongId(int32_t songId, int32_t slot) const {
  return FirstOf(parameterSets, [&](const SongParameterSet& set) {
    // The null test must come first, because a set may have no song.
    return set.song != nullptr && set.song->id == songId && set.slot == slot;
  });
}

SongParameterSet* SongCatalogue::GetPoolParameterSet(int32_t n) const {
  if (n < 0) return nullptr;
  int32_t index = 0;
  // The order of the two tests matters: the counter advances only for pool sets. With pool values
  // 0, 1, 0, 1, n = 1 finds the fourth set.
  return FirstOf(parameterSets,
                 [&](const SongParameterSet& set) { return set.pool != 0 && index++ == n; });
}

int32_t SongCatalogue::CountPoolParameterSets() const {
  int32_t count = 0;
  parameterSets.ForEach([&](const SongParameterSet* set) { count += set->pool == 1 ? 1 : 0; });
  return count;
}

bool SongCatalogue::InsertGroup(SongGroup* group) {
  return InsertById(groups, group, [](const SongGroup& g) { return g.id; });
}

bool SongCatalogue::InsertSong(Song* song) {
  return InsertById(songs, song, [](const Song& s) { return s.id; });
}

bool SongCatalogue::InsertParameterSet(SongParameterSet* set) {
  return InsertById(parameterSets, set, [](const SongParameterSet& s) { return s.id; });
}

// Deletes the group with its songs and parameter sets, so pointers to any of them are dead
// afterwards. It takes no lock itself; the bulk removals call it with CatalogueLock() held.
void SongCatalogue::RemoveGroup(int32_t id) {
  SongGroup* group = FindGroup(id);
  if (group == nullptr) return;
  for (Song* song = group->firstSong; song != nullptr;) {
    // Read before the delete, since the link lives in the song being freed.
    Song* const next = song->next;
    songs.Remove(&song);
    delete song;
    song = next;
  }
  for (SongParameterSet* set = group->firstParameterSet; set != nullptr;) {
    SongParameterSet* const next = set->next;
    parameterSets.Remove(&set);
    delete set;
    set = next;
  }
  // Must precede the group's deletion, as closing needs the group's root name.
  if (group->isContent != 0 && group->contentOpen != 0) group->CloseContent();
  ReleasePicture(*group);
  groups.Remove(&group);
  delete group;
}

void SongCatalogue::RemoveContentGroups() {
  loom::kernel::CriticalSection& lock = CatalogueLock();
  lock.Enter();
  // Ids are gathered first because RemoveGroup changes the very list that ForEach is walking.
  std::vector<int32_t> ids;
  groups.ForEach([&](const SongGroup* group) {
    if (group->isContent != 0) ids.push_back(group->id);
  });
  for (const int32_t id : ids) RemoveGroup(id);
  lock.Leave();
}

void SongCatalogue::RemoveStaleContentGroups(const loom::content::ContentData* items,
                                             uint32_t count) {
  loom::kernel::CriticalSection& lock = CatalogueLock();
  lock.Enter();
  std::vector<int32_t> stale;
  groups.ForEach([&](const SongGroup* group) {
    if (group->isContent == 0) return;
    bool kept = false;
    // A content group without content data never enters the loop and counts as stale, and with a
    // `count` of 0 every content group goes. Groups not from content were passed over above.
    for (uint32_t k = 0; group->content != nullptr && !kept && k < count; ++k) {
      kept = SameContent(*group->content, items[k]);
    }
    if (!kept) stale.push_back(group->id);
  });
  for (const int32_t id : stale) RemoveGroup(id);
  lock.Leave();
}

SongCatalogue& Catalogue() {
  if (!g_songCatalogue) g_songCatalogue.emplace();
  return *g_songCatalogue;
}

// A function-local static is built on the first call, and the language makes that safe when
// threads race to it.
loom::kernel::CriticalSection& CatalogueLock() {
  static loom::kernel::CriticalSection lock;
  return lock;
}

// Replaces any catalogue already there, which ends the life of references obtained from
// Catalogue() earlier.
void ConstructSongCatalogue() { g_songCatalogue.emplace(); }

// The members go in reverse order of declaration: parameter sets, songs, groups.
void DestroySongCatalogue() { g_songCatalogue.reset(); }

}  // namespace game
