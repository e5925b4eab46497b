// The online service's results buffers come from its own database, which any earlier run (or
// anything else) may have filled: whatever rows are stored, a read or a page writes only inside
// the size it asked for, and the game's row conversion stays inside the rows it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "game/module_data.h"
#include "game/online/stats_reader.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/online/online_service.h"

namespace {

namespace online = loom::online;

// Reads the input a byte at a time; past the end every read is 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  // The first byte read ends up highest: a last input byte of 1 gives 0x0100000000000000, as the
  // seven reads after it are 0.
  uint64_t Wide() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | Next();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// True when all the bytes from p lie in the buffer; ending exactly at its end is allowed. In a
// buffer of 100, 40 bytes at offset 60 pass and at offset 61 fail.
bool Inside(const void* p, const uint8_t* begin, size_t size, size_t bytes) {
  const auto* q = static_cast<const uint8_t*>(p);
  return q >= begin && q + bytes <= begin + size;
}

// Follows the pointers from views to rows to columns and checks each target before reading through
// it. The header itself is read unchecked, so the buffer must hold at least that.
void CheckResults(const uint8_t* buffer, size_t size) {
  const auto* results = reinterpret_cast<const online::XUserStatsReadResults*>(buffer);
  for (uint32_t v = 0; v < results->numViews; ++v) {
    const online::XUserStatsView* view = results->views + v;
    if (!Inside(view, buffer, size, sizeof(*view))) __builtin_trap();
    for (uint32_t r = 0; r < view->numRows; ++r) {
      const online::XUserStatsRow* row = view->rows + r;
      if (!Inside(row, buffer, size, sizeof(*row))) __builtin_trap();
      // A row without columns has nothing to read, so its pointer is not checked.
      if (row->numColumns > 0 &&
          !Inside(row->columns, buffer, size, row->numColumns * sizeof(online::XUserStatsColumn))) {
        __builtin_trap();
      }
    }
    // Room for 1, 2 or 3 rows in turn, often fewer than the view holds, so the conversion has to
    // stop at the count it is given.
    std::vector<game::StatsRow> rows(1 + v % 3);
    const uint32_t written =
        game::FormatViewRows(*view, rows.data(), static_cast<uint32_t>(rows.size()));
    if (written > rows.size()) __builtin_trap();
    for (uint32_t i = 0; i < written; ++i) {
      if (rows[i].count > game::kStatsRowValues || rows[i].name.back() != 0) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = (game::md::LoadSynthetic(), true);
  (void)loaded;
  Bytes in(data, size);
  loom::kernel::KernelState kernel;
  // Destroyed before the kernel that points to it, which is why the services are cleared at the
  // end.
  online::OnlineService service({}, 0x4E4D2017u, nullptr);
  kernel.set_services({.online = &service});
  kernel.MakeCurrent();

  const uint32_t writes = in.Next() % 24;
  for (uint32_t w = 0; w < writes; ++w) {
    online::ViewWrite write;
    write.view_id = in.Next() % 4;
    const uint64_t xuid = in.Next() % 8;
    const uint32_t properties = in.Next() % 10;
    for (uint32_t p = 0; p < properties; ++p) {
      online::XUserProperty property;
      // The first property is the rating; the others get an id from the input. Type and value are
      // drawn separately, so they need not match.
      property.propertyId = p == 0 ? online::kRatingPropertyId : 0x10000000u | in.Next();
      property.value.type = in.Next();
      property.value.value.int64 = static_cast<int64_t>(in.Wide());
      write.properties.push_back(property);
    }
    std::string name(in.Next() % 24, 'n');
    service.store().Write(xuid, name, std::span(&write, 1));
  }

  std::vector<uint64_t> xuids(1 + in.Next() % 8);
  // Reads draw ids up to 9 and views up to 4, while the writes above use ids up to 7 and views up
  // to 3, so some lookups ask for what this run never wrote.
  for (uint64_t& x : xuids) x = in.Next() % 10;
  std::vector<online::XUserStatsColumnSet> columnSets(1 + in.Next() % 4);
  for (online::XUserStatsColumnSet& columnSet : columnSets) {
    columnSet.viewId = in.Next() % 5;
    columnSet.numColumnIds = in.Next() % 12;
    for (uint32_t c = 0; c < columnSet.numColumnIds; ++c) columnSet.columnIds[c] = in.Next();
  }
  const auto setCount = static_cast<uint32_t>(columnSets.size());
  uint32_t needed = 0;
  // Without a buffer this call only serves to get the size; its return value is not looked at.
  online::XUserReadStats(0, static_cast<uint32_t>(xuids.size()), xuids.data(), setCount,
                         columnSets.data(), &needed, nullptr, nullptr);
  // Exactly the size asked for, so under a sanitizer a write past it is reported.
  auto* read = static_cast<uint8_t*>(std::malloc(needed));
  // The same arguments with a buffer of the reported size must succeed.
  if (online::XUserReadStats(
          0, static_cast<uint32_t>(xuids.size()), xuids.data(), setCount, columnSets.data(),
          &needed, reinterpret_cast<online::XUserStatsReadResults*>(read), nullptr) != 0) {
    __builtin_trap();
  }
  CheckResults(read, needed);
  std::free(read);

  loom::kernel::object_ref<online::StatsEnumerator> page;
  uint32_t pageSize = 0;
  const uint32_t rows = 1 + in.Next() % 20;
  const bool byRank = (in.Next() & 1) != 0;
  // Both ways of starting a page share the checks below; a start rank of 0 is possible.
  const uint32_t made =
      byRank ? online::XUserCreateStatsEnumeratorByRank(0, in.Next() % 12, rows, setCount,
                                                        columnSets.data(), &pageSize, &page)
             : online::XUserCreateStatsEnumeratorByXuid(0, in.Next() % 10, rows, setCount,
                                                        columnSets.data(), &pageSize, &page);
  if (made != 0) __builtin_trap();
  auto* buffer = static_cast<uint8_t*>(std::malloc(pageSize));
  if (online::XEnumerate(page.get(), buffer, pageSize, nullptr, nullptr) != 0) __builtin_trap();
  CheckResults(buffer, pageSize);
  std::free(buffer);
  kernel.set_services({});
  return 0;
}
