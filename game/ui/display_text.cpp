/*
 * Turns a token key from the UI into the UTF-16 text to show. FormatDisplayText picks a handler by
 * the key's prefix (player, session, string slot, song group or song); the handler reads the live
 * session, save record or catalogue and builds its result through Insert or Cut, which bound its
 * length. Numbers and durations are first written as narrow text by FormatGroupedNumber and
 * FormatDuration, both resting on FormatIntegers. Token names, formats and fallback texts come
 * from the module data, so matching depends on that data. The string slots are the one piece of
 * state kept here: they are filled through StringSlotTable::Set and read when a slot token is
 * formatted.
 */
#include "game/ui/display_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "game/flow/display_values.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_results.h"
#include "game/foundation/float_convert.h"
#include "game/foundation/lua_table.h"
#include "game/gameplay/rating_value.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "game/online/user_names.h"
#include "game/script/script_system.h"
#include "game/ui/string_table.h"
#include "game/ui/wide_text.h"

namespace game {
namespace {

// Hidden in the unnamed namespace, so other files reach it through StringSlots().
StringSlotTable g_stringSlotTable;

// The number formats of the game data take only integers: "%d", "%i" and "%u" with an optional
// "0", a width and the size letters "l", "ll" or "I64"; "%%" gives "%". Anything else is copied
// as it is, so a format text can never read an argument it was not given.
std::string FormatIntegers(std::string_view format, std::initializer_list<int64_t> args,
                           size_t bufferSize) {
  std::string out;
  // Arguments are used up from left to right, one for each accepted conversion; surplus ones are
  // ignored.
  auto next = args.begin();
  for (size_t i = 0; i < format.size() && format[i] != '\0'; ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    size_t j = i + 1;
    if (j < format.size() && format[j] == '%') {
      out.push_back('%');
      i = j;
      continue;
    }
    // "%03d" with the argument 7 sets zeroPad and a width of 3, and gives "007".
    const bool zeroPad = j < format.size() && format[j] == '0';
    if (zeroPad) ++j;
    int width = 0;
    // The limit on width keeps a long run of digits from overflowing the int. snprintf cuts the
    // field to the 31 characters that digits can hold, still more than the 20 a 64-bit value may
    // need.
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width < 64) {
      width = width * 10 + (format[j++] - '0');
    }
    // j never passes format.size(), so this substr cannot throw, even when the format ends right
    // after the "%".
    if (format.substr(j, 3) == "I64") {
      j += 3;
    } else {
      while (j < format.size() && format[j] == 'l') ++j;
    }
    const char conversion = j < format.size() ? format[j] : '\0';
    // A conversion outside the three, or one with no argument left, is copied from its "%" through
    // the conversion character and uses up no argument: "%s" comes out as "%s".
    if ((conversion != 'd' && conversion != 'i' && conversion != 'u') || next == args.end()) {
      out.append(format.substr(i, j + 1 - i));
      i = j;
      continue;
    }
    char digits[32];
    if (conversion == 'u') {
      std::snprintf(digits, sizeof digits, zeroPad ? "%0*llu" : "%*llu", width,
                    static_cast<unsigned long long>(*next++));
    } else {
      std::snprintf(digits, sizeof digits, zeroPad ? "%0*lld" : "%*lld", width,
                    static_cast<long long>(*next++));
    }
    out.append(digits);
    i = j;
  }
  // bufferSize counts a terminator, as a C buffer would: 8 keeps 7 characters. Zero has to be
  // handled first, because bufferSize - 1 would wrap round to a huge size.
  if (bufferSize == 0) return {};
  if (out.size() > bufferSize - 1) out.resize(bufferSize - 1);
  return out;
}

// The display text of one insertion, cut at 255 units.
std::u16string Insert(std::u16string_view format, std::initializer_list<WideFormatArg> args) {
  return WideFormatCut(kDisplayTextUnits, format, args);
}

std::u16string InsertNarrow(std::string_view text) {
  return Insert(md::Data().kNarrowInsertFormat, {text});
}

std::u16string InsertWide(std::u16string_view text) {
  return Insert(md::Data().kWideInsertFormat, {text});
}

// Copies without a format pass, so a "%" in the text stays as it is. Insert, by contrast, reads
// its first argument as a format.
std::u16string Cut(std::u16string_view text) {
  return std::u16string(text.substr(0, std::min(text.size(), kDisplayTextUnits)));
}

// The localised text of a string key: its UIText id, then the string table's text.
std::u16string_view Localised(std::string_view key) {
  // Without a Lua state the id is -1 and the string table decides what that shows. The result is
  // only a view; the callers here turn it into a string of their own at once through Insert or
  // Cut.
  lua_State* state = Scripts().L();
  const int32_t id = state != nullptr ? GetUITextId(state, key) : -1;
  return Strings().Get(id);
}

std::u16string InsertNumber(int64_t value, std::u16string_view format) {
  // The number is grouped first, so the format receives text, not an integer. The view refers to a
  // temporary string that lives until the end of this statement, by which time Insert has built
  // its own result.
  return Insert(format, {std::string_view(FormatGroupedNumber(value))});
}

std::u16string UserName(uint32_t user) {
  // A user number past the four sign-in slots gives empty text and is never looked up.
  return user < 4 ? InsertWide(SignedInUserName(user)) : std::u16string();
}

std::u16string FormatUserToken(std::string_view name, uint32_t user) {
  const md::ModuleData& data = md::Data();
  // Four users sign in; any other number matches nothing.
  if (user < 4) {
    if (name == data.kUserNameToken) return UserName(user);
    const std::array<std::string_view, 4> phrases = {data.kUserPhraseToken0, data.kUserPhraseToken1,
                                                     data.kUserPhraseToken2,
                                                     data.kUserPhraseToken3};
    const std::array<std::string_view, 4> keys = {data.kUserPhraseKey0, data.kUserPhraseKey1,
                                                  data.kUserPhraseKey2, data.kUserPhraseKey3};
    // phrases[i] and keys[i] belong together, so both lists must keep the same order. The
    // localised phrase is itself the format that the user's name goes into.
    for (size_t i = 0; i < phrases.size(); ++i) {
      if (name == phrases[i]) return Insert(Localised(keys[i]), {SignedInUserName(user)});
    }
  }
  return Cut(data.kUnmatchedUserText);
}

std::u16string FormatPlayerToken(std::string_view name, uint16_t player) {
  const md::ModuleData& data = md::Data();
  const std::string_view userPrefix = data.kUserTokenPrefix;
  // Tested before the player limit below, because here the number is a sign-in user, of which
  // there are four, and not one of the session's players.
  if (name.substr(0, userPrefix.size()) == userPrefix) {
    return FormatUserToken(name.substr(userPrefix.size()), player);
  }
  // The per-player fields exist for two players only.
  if (player >= kSessionPlayerCount) return Cut(data.kUnmatchedTokenText);
  SessionSettings& session = Session();
  const int32_t p = player;
  if (name == data.kScoreToken) {
    return InsertNumber(session.GetPlayerPairEntry(p), data.kNarrowInsertFormat);
  }
  // GetOption gives the user number that belongs to the player; the player index itself is not a
  // user number.
  if (name == data.kPlayerNameToken) return UserName(session.GetOption(player));
  if (name == data.kRatingToken) {
    const float rating = GetRatingValue(GetPlayerState(session, p));
    return InsertNumber(FloatToInt32Saturated(rating), data.kRatingFormat);
  }
  if (name == data.kResultCountToken) {
    return InsertNumber(PlayerResultCounts()[player], data.kNarrowInsertFormat);
  }
  if (name == data.kResultNounToken) {
    // Exactly 1 takes the singular; 0 takes the plural.
    const bool one = PlayerResultCounts()[player] == 1;
    return InsertWide(Localised(one ? data.kResultSingularKey : data.kResultPluralKey));
  }
  if (name == data.kTotalBToken)
    return InsertNumber(session.bonusHitCount, data.kNarrowInsertFormat);
  if (name == data.kSessionTimeToken) return InsertNarrow(FormatDuration(session.playTime));
  if (name == data.kTotalAToken)
    return InsertNumber(session.gradePointSum, data.kNarrowInsertFormat);
  if (name == data.kTallyAToken) {
    return InsertNumber(session.eventCount[player], data.kNarrowInsertFormat);
  }
  if (name == data.kRatioAToken) {
    return InsertNumber(FloatToInt32Saturated(session.hitPercent[player]), data.kFractionFormat);
  }
  if (name == data.kRatioBToken) {
    // hitPercent above is printed as stored, whereas this average is scaled first; both are turned
    // into integers before kFractionFormat sees them.
    const float scaled = session.hitValueAverage[player] * data.kRatioBScale;
    return InsertNumber(FloatToInt32Saturated(scaled), data.kFractionFormat);
  }
  if (name == data.kTallyBToken) {
    return InsertNumber(session.missCount[player], data.kNarrowInsertFormat);
  }
  if (name == data.kSessionLabelToken) {
    const int32_t label = session.grade;
    // A grade outside the label table shows nothing, unlike an unknown token, which shows
    // kUnmatchedTokenText.
    if (label < 0 || label >= static_cast<int32_t>(data.kResultLabelTexts.size())) return {};
    return InsertNarrow(data.kResultLabelTexts[static_cast<size_t>(label)]);
  }
  if (name == data.kBestRunToken) {
    // The flag is the record's first byte in the console's layout, the high byte of the player
    // number (0 or 1): it is never set, so the token stays empty as it always has.
    const PlayerState& state = GetPlayerState(session, p);
    if ((static_cast<uint32_t>(state.player) >> 24) == 0) return {};
    const uint32_t runA = session.freezeCounter[player];
    const uint32_t runB = session.bestFreezeCount[player];
    const int64_t product =
        DoubleToInt64Saturated(RunMultiplier()) * static_cast<int64_t>(std::max(runA, runB));
    if (product == 0) return {};
    return InsertNumber(product, data.kNarrowInsertFormat);
  }
  return Cut(data.kUnmatchedTokenText);
}

std::u16string FormatSessionToken(std::string_view name) {
  const md::ModuleData& data = md::Data();
  SessionSettings& session = Session();
  if (name == data.kMillionToken) {
    // Uses the three-group format of FormatGroupedNumber with the groups 1, 0 and 0, so one
    // million gets the same separators as any other number.
    return InsertNarrow(FormatIntegers(data.kGroupedFormat3, {1, 0, 0}, 32));
  }
  if (name == data.kPlayerNameToken) return InsertNarrow(GameCaption(Game(), 0));
  if (name == data.kFeaturedUserToken) {
    // -1 means no winner and has a text of its own; other numbers outside the players give empty
    // text.
    if (session.winner == -1) return Insert(Localised(data.kNoPlayerKey), {});
    // Only the two players have controllers.
    if (session.winner < 0 || session.winner >= kSessionPlayerCount) return {};
    return UserName(session.GetOption(static_cast<uint32_t>(session.winner)));
  }
  if (name == data.kTempoToken) {
    // An exponent of 0 makes the rate 1, so the tempo shown is the chart header's value rounded
    // down.
    const float rate = std::pow(data.kTempoBase, session.musicPitchExponent);
    const int32_t tempo = FloatToInt32Saturated(std::floor(ChartHeaderValue() * rate));
    return Insert(Localised(data.kTempoKey), {int64_t{tempo}});
  }
  if (name == data.kCounterToken) {
    return Insert(Localised(data.kCounterKey), {int64_t{session.finalLoopCount}});
  }
  if (name == data.kLevelNameToken) {
    const std::array<std::string_view, 3> keys = {data.kLevelKey0, data.kLevelKey1,
                                                  data.kLevelKey2};
    // The check guards the keys array, so kLevelCount must not exceed its three entries.
    if (session.levelIndex < 0 || session.levelIndex >= kLevelCount) return {};
    return Cut(Localised(keys[static_cast<size_t>(session.levelIndex)]));
  }
  return {};
}

// Selects which table of the save a song suffix reads: bestResult, progressBits or bestGrade.
enum class SongField : uint8_t { kTime, kMark, kLabel };

std::u16string FormatSongField(const Song& song, std::string_view suffix) {
  const md::ModuleData& data = md::Data();
  struct Suffix {
    std::string_view text;
    SongField kind;
    int32_t difficulty;
  };
  const Suffix suffixes[] = {
      {data.kSongTimeSuffix0, SongField::kTime, 0},
      {data.kSongTimeSuffix1, SongField::kTime, 1},
      {data.kSongMarkSuffix0, SongField::kMark, 0},
      {data.kSongMarkSuffix1, SongField::kMark, 1},
      {data.kSongMarkSuffix2, SongField::kMark, 2},
      {data.kSongLabelSuffix0, SongField::kLabel, 0},
      {data.kSongLabelSuffix1, SongField::kLabel, 1},
      {data.kSongLabelSuffix2, SongField::kLabel, 2},
  };
  // These defaults are the answer for a suffix that matches nothing: the time at difficulty 2,
  // which is why the table lists times for 0 and 1 only.
  SongField kind = SongField::kTime;
  int32_t d = 2;
  for (const Suffix& s : suffixes) {
    if (suffix == s.text) {
      kind = s.kind;
      d = s.difficulty;
      break;
    }
  }
  // The record's per-song tables hold catalogue ids 0 to 34 only.
  if (song.id < 0 || song.id >= kSongIdCount) return Cut(data.kNoSongText);
  // The save is that of the job state's active player; a song token carries no player number of
  // its own.
  const ProfileSave& save =
      GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save;
  // Results and grades are stored song by song, with the difficulties side by side: song 4 at
  // difficulty 2 is entry 4 * kDifficultyCount + 2.
  const size_t slot = static_cast<size_t>(song.id * kDifficultyCount + d);
  switch (kind) {
    case SongField::kTime: {
      const float time = save.bestResult[slot];
      // A stored time of exactly 0 stands for no result yet.
      if (time == 0.0f) return Cut(Localised(data.kNoRecordKey));
      return InsertNarrow(FormatDuration(time));
    }
    case SongField::kMark: {
      // The progress bits run the other way, all songs of one difficulty together: song 4 at
      // difficulty 2 is bit 2 * 35 + 4 = 74, which is bit 10 of word 2. A clear bit gives empty
      // text.
      const uint32_t bit = static_cast<uint32_t>(d * kSongIdCount + song.id);
      if ((save.progressBits[bit / 32] >> (bit % 32) & 1u) == 0) return {};
      return InsertNarrow(data.kDifficultyMarkTexts[static_cast<size_t>(d)]);
    }
    case SongField::kLabel: {
      // Read as signed, so a stored byte of 0xFF becomes -1 and shows the no-record text.
      const int8_t label = static_cast<int8_t>(save.bestGrade[slot]);
      if (label < 0) return Cut(Localised(data.kNoRecordKey));
      if (label >= static_cast<int8_t>(data.kResultLabelTexts.size())) return {};
      return InsertNarrow(data.kResultLabelTexts[static_cast<size_t>(label)]);
    }
  }
  return {};
}

std::u16string FormatSongToken(std::string_view key) {
  const md::ModuleData& data = md::Data();
  const std::string_view prefix = data.kSongTokenPrefix;
  const Song* song = nullptr;
  int32_t n = -1;
  // The current song's key must match as a whole and gives the title alone; a numbered key may
  // carry a suffix that asks for a field.
  const bool current = key == data.kCurrentSongKey;
  if (current) {
    song = FindCurrentSongEntry(Game());
  } else {
    n = ParseTokenNumber(key, prefix);
    if (n == -1) return Cut(data.kNoNumberText);
    // The number is a position in the catalogue's list, not a song id; FormatSongField goes on
    // with the id of the song found.
    song = Catalogue().GetListItem(n);
  }
  if (song == nullptr) return Cut(data.kNoSongText);
  // The suffix sits where the number's value would end, so leading zeros move it early.
  const size_t at = prefix.size() + (n < 10 ? 1 : n < 100 ? 2 : 3);
  // current is tested first because n is still -1 for it, so the computed offset means nothing.
  // For number 12 the suffix starts two characters after the prefix; with nothing there, the title
  // is shown.
  if (current || at >= key.size()) return InsertWide(Localised(song->titleKey));
  return FormatSongField(*song, key.substr(at));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // An empty prefix matches nothing; otherwise it would claim every key that reaches its test in
  // FormatDisplayText.
  return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool StringSlotTable::Set(uint32_t index, std::string_view text) {
  if (index >= kStringSlotCount) return false;
  std::array<char, kStringSlotBytes>& slot = slots_[index];
  // Stops at the first NUL, or at one byte less than the slot, so the terminator written below
  // fits. Bytes of a longer earlier text may remain behind it, which is harmless to readers that
  // stop at the terminator.
  text = text.substr(0, std::min(text.find('\0'), kStringSlotBytes - 1));
  std::copy(text.begin(), text.end(), slot.begin());
  slot[text.size()] = '\0';
  return true;
}

const char* StringSlotTable::Get(uint32_t index) const {
  // The pointer leads into the slot itself, so a later Set on the same index changes the text it
  // shows.
  return index < kStringSlotCount ? slots_[index].data() : nullptr;
}

StringSlotTable& StringSlots() { return g_stringSlotTable; }

std::string FormatGroupedNumber(int64_t value, size_t bufferSize) {
  const md::ModuleData& data = md::Data();
  // Negative values leave here as well, ungrouped, so the unsigned arithmetic below sees only
  // values from 1000 up.
  if (value < 1000) return FormatIntegers(data.kGroupedFormat1, {value}, bufferSize);
  const uint64_t v = static_cast<uint64_t>(value);
  const auto group = [](uint64_t x) { return static_cast<int64_t>(x % 1000); };
  if (v < 1000000) {
    return FormatIntegers(data.kGroupedFormat2, {static_cast<int64_t>(v / 1000), group(v)},
                          bufferSize);
  }
  // 1234567 splits into 1, 234 and 567: group takes the last three digits of the value once the
  // lower groups are divided away.
  if (v < 1000000000) {
    return FormatIntegers(data.kGroupedFormat3,
                          {static_cast<int64_t>(v / 1000000), group(v / 1000), group(v)},
                          bufferSize);
  }
  if (v / 1000000000 < 1000) {
    return FormatIntegers(
        data.kGroupedFormat4,
        {static_cast<int64_t>(v / 1000000000), group(v / 1000000), group(v / 1000), group(v)},
        bufferSize);
  }
  // Past the four groups the format holds, the billions are grouped too: the last three groups
  // as the format writes them after a leading 0, which is left out.
  const std::string tail = FormatIntegers(
      data.kGroupedFormat4, {0, group(v / 1000000), group(v / 1000), group(v)}, size_t{64});
  // 1234567890123 gives 1234 billions, formatted by the inner call, and a tail made of 0, 567, 890
  // and 123 that loses its 0. The largest int64 has about 9.2 billion billions, which fits the
  // four groups, so the call nests only once.
  const std::string whole =
      FormatGroupedNumber(static_cast<int64_t>(v / 1000000000), size_t{64}) + tail.substr(1);
  // The inner pieces use a size of 64, so the caller's limit is applied once, to the joined text.
  return whole.substr(0, bufferSize == 0 ? 0 : std::min(whole.size(), bufferSize - 1));
}

std::string FormatDuration(double seconds, size_t bufferSize) {
  const md::ModuleData& data = md::Data();
  if (seconds < 0.0) seconds *= data.kDurationSign;
  const double ratio = data.kDurationUnitRatio;
  const double unit = data.kDurationUnit;
  // The ratio has to be the reciprocal of the unit. With 1/60 and 60, 3725 seconds give 62 whole
  // minutes and 1 whole hour, leaving 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds.
  const double minutes = std::floor(seconds * ratio);
  const double hours = std::floor(minutes * ratio);
  const int64_t minutesInHour = DoubleToInt64Saturated(minutes - hours * unit);
  const int64_t secondsInMinute = DoubleToInt64Saturated(seconds - minutes * unit);
  // An exact comparison is enough, because floor returns whole numbers.
  if (hours == 0.0) {
    return FormatIntegers(data.kDurationFormat2, {minutesInHour, secondsInMinute}, bufferSize);
  }
  return FormatIntegers(data.kDurationFormat3,
                        {DoubleToInt64Saturated(hours), minutesInHour, secondsInMinute},
                        bufferSize);
}

// Returns -1 both for a missing prefix and for a prefix with no digit after it. Reading stops at
// the first non-digit, so a suffix may follow: "ab12x" with the prefix "ab" gives 12. Eight digits
// reach at most 99999999, which an int32_t holds.
int32_t ParseTokenNumber(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view rest = text.substr(std::min(prefix.size(), text.size()));
  int32_t value = 0;
  size_t digits = 0;
  // A ninth digit and beyond are not part of the number.
  while (digits < rest.size() && digits < 8 && rest[digits] >= '0' && rest[digits] <= '9') {
    value = value * 10 + (rest[digits] - '0');
    ++digits;
  }
  return digits == 0 ? -1 : value;
}

// The tests run in order and the first match wins. A key with the player prefix but no digit gives
// -1 and goes on to the later tests; a key that none of them takes gives empty text.
std::u16string FormatDisplayText(std::string_view key) {
  key = key.substr(0, key.find('\0'));
  const md::ModuleData& data = md::Data();
  const int32_t player = ParseTokenNumber(key, data.kPlayerTokenPrefix);
  if (player != -1) {
    // The prefix and the player digit take four characters; the name starts after them.
    return FormatPlayerToken(key.substr(std::min<size_t>(4, key.size())),
                             static_cast<uint16_t>(player));
  }
  if (StartsWith(key, data.kSessionTokenPrefix)) {
    return FormatSessionToken(key.substr(data.kSessionTokenPrefix.size()));
  }
  if (StartsWith(key, data.kSlotTokenPrefix)) {
    const int32_t n = ParseTokenNumber(key, data.kSlotTokenPrefix);
    // Covers the -1 of a missing number too, and makes sure that Get returns a slot and not null,
    // which could not be turned into a string view.
    if (n < 0 || n >= static_cast<int32_t>(kStringSlotCount)) return {};
    return InsertNarrow(StringSlots().Get(static_cast<uint32_t>(n)));
  }
  if (StartsWith(key, data.kGroupTokenPrefix)) {
    const int32_t n = ParseTokenNumber(key, data.kGroupTokenPrefix);
    // A missing number shows a text of its own, while a number without a group shows nothing.
    if (n == -1) return Cut(data.kNoNumberText);
    const SongGroup* group = Catalogue().GetGroup(n);
    if (group == nullptr) return {};
    return InsertWide(Localised(group->titleKey));
  }
  // The current-song key is handled in there too, so it must begin with the song prefix to be
  // reached.
  if (StartsWith(key, data.kSongTokenPrefix)) return FormatSongToken(key);
  return {};
}

}  // namespace game
