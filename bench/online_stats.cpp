// Cost of the local online service against SQLite used directly on the same file.
//
// BM_SongStatsRead reads one user's rows in ten views through XUserReadStats (the song
// statistics' read); its baseline runs the same SELECTs (row, rank, total per view) on a direct
// connection. Counter x_direct: the mean as a multiple of the baseline (goal: at most 2).
// BM_SessionWriteStats writes a three-view result through XSessionWriteStats into a started
// session; its baseline is one bare transaction of those rows. Counter x_bare_transaction (goal:
// at most 1.5). Both run the calls without a block, so the time is the service's own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/online/online_service.h"

namespace {

namespace fs = std::filesystem;
namespace online = loom::online;

// Goes to both the service and StatsStorePath, which is how the direct connection finds the
// service's own file.
constexpr uint32_t kTitle = 0x4E4D2017u;
// The seeded and read views are 300 to 309. BM_SessionWriteStats uses 249, 512 and 612, so its
// rows do not change the boards read here.
constexpr uint32_t kViews = 10;

// What both benchmarks share: a temporary folder, the service storing its data there, the kernel
// state that leads the online calls to that service, and a second, direct SQLite connection to the
// same file.
struct Bench {
  Bench() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/fwk_online_bench_XXXXXX";
    root = mkdtemp(pattern);
    service = std::make_unique<online::OnlineService>(root, kTitle, nullptr);
    kernel.set_services({.online = service.get()});
    kernel.MakeCurrent();
    // A board of 200 players in each view, the reading user among them.
    for (uint64_t user = 1; user <= 200; ++user) {
      std::vector<online::ViewWrite> writes;
      for (uint32_t v = 0; v < kViews; ++v) {
        online::XUserProperty p;
        p.propertyId = online::kRatingPropertyId;
        p.value.type = online::kDataInt64;
        // 37 and 1,000 share no factor, so the 200 ratings all differ. User 1 gets 37 and user 200
        // gets 7,400 % 1,000 = 400, which leaves the reading user with players both above and
        // below.
        p.value.value.int64 = static_cast<int64_t>(user * 37 % 1000);
        writes.push_back({300 + v, {p}});
      }
      // The last user is stored under the local user's id, the one BM_SongStatsRead asks for.
      service->store().Write(user == 200 ? loom::kernel::kLocalUserXuid : user, "player", writes);
    }
    sqlite3_open(online::StatsStorePath(root, kTitle).string().c_str(), &db);
  }
  ~Bench() {
    sqlite3_close(db);
    kernel.set_services({});
    service.reset();
    fs::remove_all(root);
  }
  fs::path root;
  loom::kernel::KernelState kernel;
  std::unique_ptr<online::OnlineService> service;
  sqlite3* db = nullptr;
};

Bench& Shared() {
  // Built on the first call and kept for the rest of the process, so rows written by one benchmark
  // are still there for the next.
  static Bench* bench = new Bench;
  return *bench;
}

// Runs a prepared query and returns the first column of its first row, or 0 when it gives none.
// The reset readies the statement for the next binding.
int64_t Scalar(sqlite3_stmt* s) {
  const int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_reset(s);
  return v;
}

void BM_SongStatsRead(benchmark::State& state) {
  Bench& bench = Shared();
  std::vector<online::XUserStatsColumnSet> columnSets(kViews);
  for (uint32_t v = 0; v < kViews; ++v) columnSets[v].viewId = 300 + v;
  const uint64_t xuid = loom::kernel::kLocalUserXuid;
  uint32_t size = online::StatsReadSize(1, kViews, columnSets.data());
  // Words of 64 bits keep the result structures aligned; the extra one covers a size that is no
  // multiple of 8, as 20 bytes need three words.
  std::vector<uint64_t> buffer(size / 8 + 1);
  auto* results = reinterpret_cast<online::XUserStatsReadResults*>(buffer.data());
  auto read = [&] {
    online::XUserReadStats(0, 1, &xuid, kViews, columnSets.data(), &size, results, nullptr);
  };

  // Prepared once outside the timed lambda, so the baseline leaves out parsing the SQL.
  sqlite3_stmt* row = nullptr;
  sqlite3_stmt* rank = nullptr;
  sqlite3_stmt* total = nullptr;
  sqlite3_prepare_v2(bench.db,
                     "SELECT xuid, rating, name, columns, written FROM stats WHERE view = ?1 AND "
                     "xuid = ?2",
                     -1, &row, nullptr);
  // Counts the rows ahead of the user: a higher rating, or the same rating written earlier. The
  // top row therefore counts 0.
  sqlite3_prepare_v2(bench.db,
                     "SELECT COUNT(*) FROM stats WHERE view = ?1 AND (rating > ?2 OR (rating = ?2 "
                     "AND written < ?3))",
                     -1, &rank, nullptr);
  sqlite3_prepare_v2(bench.db, "SELECT COUNT(*) FROM stats WHERE view = ?1", -1, &total, nullptr);
  auto direct = [&] {
    for (uint32_t v = 0; v < kViews; ++v) {
      sqlite3_bind_int64(row, 1, 300 + v);
      sqlite3_bind_int64(row, 2, static_cast<int64_t>(xuid));
      int64_t rating = 0;
      int64_t written = 0;
      // Without a row, rating and written stay 0 and both counts still run, so a pass makes 30
      // queries either way.
      if (sqlite3_step(row) == SQLITE_ROW) {
        rating = sqlite3_column_int64(row, 1);
        written = sqlite3_column_int64(row, 4);
        benchmark::DoNotOptimize(sqlite3_column_blob(row, 3));
      }
      // Must follow the column reads, since it invalidates the blob pointer, and come before the
      // next bind, which SQLite refuses on a statement still being stepped.
      sqlite3_reset(row);
      sqlite3_bind_int64(rank, 1, 300 + v);
      sqlite3_bind_int64(rank, 2, rating);
      sqlite3_bind_int64(rank, 3, written);
      benchmark::DoNotOptimize(Scalar(rank));
      sqlite3_bind_int64(total, 1, 300 + v);
      benchmark::DoNotOptimize(Scalar(total));
    }
  };
  // The ratio comes from these two timings, each the median of nine batches of 50 runs. The state
  // loop below only feeds the library's own report.
  const double baseline = fwk::bench::SecondsPerRun(direct, 50);
  const double measured = fwk::bench::SecondsPerRun(read, 50);
  for (auto _ : state) read();
  sqlite3_finalize(row);
  sqlite3_finalize(rank);
  sqlite3_finalize(total);
  state.counters["x_direct"] = measured / baseline;
}
BENCHMARK(BM_SongStatsRead);

void BM_SessionWriteStats(benchmark::State& state) {
  Bench& bench = Shared();
  loom::kernel::object_ref<online::OnlineSession> session;
  online::XSessionCreate(0x707, 0, 1, 0, nullptr, nullptr, nullptr, &session);
  // The session has to be started before the writes below.
  online::XSessionStart(session.get(), 0, nullptr);
  int64_t score = 1000;
  std::vector<online::XUserProperty> properties(7);
  for (uint32_t i = 0; i < properties.size(); ++i) {
    // Property 0 is the 64-bit rating; the other six are doubles with ids 0x30000001 to
    // 0x30000006.
    properties[i].propertyId = i == 0 ? online::kRatingPropertyId : 0x30000000u + i;
    properties[i].value.type = i == 0 ? online::kDataInt64 : online::kDataDouble;
  }
  // All three views point into the same array, so raising the score once changes each view's
  // rating. The last view takes the rating alone.
  const online::XSessionViewProperties views[] = {
      {512, 7, properties.data()}, {612, 7, properties.data()}, {249, 1, properties.data()}};
  auto write = [&] {
    properties[0].value.value.int64 = ++score;  // a new best each time: every row is replaced
    online::XSessionWriteStats(session.get(), loom::kernel::kLocalUserXuid, 3, views, nullptr);
  };
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(bench.db,
                     "INSERT OR REPLACE INTO stats (view, xuid, rating, written, name, columns) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     -1, &upsert, nullptr);
  const std::string blob(77, 'c');
  int64_t bare = 1;
  auto transaction = [&] {
    // Takes the write lock at once and groups the three rows into one commit; without it each row
    // would be a transaction of its own.
    sqlite3_exec(bench.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const int64_t view : {512, 612, 249}) {
      sqlite3_bind_int64(upsert, 1, view);
      sqlite3_bind_int64(upsert, 2, 7);
      sqlite3_bind_int64(upsert, 3, ++bare);
      sqlite3_bind_int64(upsert, 4, bare);
      // SQLITE_STATIC makes no copy, so the literal and the blob have to stay in place until the
      // statement has run.
      sqlite3_bind_text(upsert, 5, "player", -1, SQLITE_STATIC);
      sqlite3_bind_blob(upsert, 6, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
      sqlite3_step(upsert);
      sqlite3_reset(upsert);
    }
    sqlite3_exec(bench.db, "COMMIT", nullptr, nullptr, nullptr);
  };
  const double baseline = fwk::bench::SecondsPerRun(transaction, 5);
  const double measured = fwk::bench::SecondsPerRun(write, 5);
  for (auto _ : state) write();
  sqlite3_finalize(upsert);
  state.counters["x_bare_transaction"] = measured / baseline;
}
// A fixed count spares the trial calls the library makes to choose one, each of which would repeat
// both timings.
BENCHMARK(BM_SessionWriteStats)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
