// The core's costs next to the bare libraries they stand on, in one run, with the ratios printed:
//   ListReply_records vs ListReply_bareLibxml2  (aim: within 1.5x)
//   Favourites_store  vs Favourites_bareSqlite  (aim: within 2x)
//   FavouritesRead_store vs FavouritesRead_bareSqlite: reading a list of 10,000 (aim: within 1.3x)
//   CacheRead_cache   vs CacheRead_plainFile    (aim: within 2x)
// Run with LUMORA_HOME unset: the program makes and removes a temporary home of its own.

#include "../Comparison.h"
#include "kit/Files.h"
#include "kit/Paths.h"
#include "model/StringHelper.h"
#include "net/RecipeListReply.h"
#include "store/CookDataBase.h"
#include "store/DiskCache.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A list reply of `count` recipes shaped like the service's, with five ingredients and four steps each.
std::string listReply(int count) {
  // The head declares a fixed total of 500 whatever `count` is, so with 100 recipes the total and
  // the number of cookbook elements differ. No whitespace is written between tags here or below,
  // and walkTexts relies on that.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><result>0000</result><total>500</total>";
  for (int i = 0; i < count; ++i) {
    // Ids start at 1000, so 100 recipes get 1000 to 1099: all four digits long, which makes every
    // recipe the same size in bytes.
    const std::string id = std::to_string(1000 + i);
    xml +=
        "<cookbook><user-id>7</user-id><user-name>吴师傅</user-name><user-icon>http://pics/u7.png</user-icon>"
        "<is-chef>1</is-chef><add-time>2012-05-01 10:00:00</add-time><cb-id>" +
        id +
        "</cb-id>"
        "<cb-name>红烧肉" +
        id +
        "</cb-name><cb-brief>慢火炖煮的家常菜，肥而不腻。</cb-brief>"
        "<cb-middle-pic>http://pics/" +
        id + "m.jpg</cb-middle-pic><cb-small-pic>http://pics/" + id +
        "s.jpg</cb-small-pic><make-time>90</make-time><prepares-list>";
    for (int p = 0; p < 5; ++p) xml += "<prepare>食材" + std::to_string(p) + ":100g</prepare>";
    xml +=
        "</prepares-list><tips-list><tips>小火</tips></tips-list><effect-list><effect>暖胃</effect></effect-list>"
        "<step-list>";
    for (int s = 1; s <= 4; ++s) {
      xml += "<step><making_order>" + std::to_string(s) + "</making_order><making_detail>第" + std::to_string(s) +
             "步的做法说明</making_detail><making_images>http://pics/" + id + "-" + std::to_string(s) +
             ".jpg</making_images></step>";
    }
    xml += "</step-list></cookbook>";
  }
  return xml + "</xml>";
}

const std::string& hundredRecipes() {
  // Built on the first call and kept, so both list benchmarks parse the very same bytes.
  static const std::string reply = listReply(100);
  return reply;
}

void ListReply_records(benchmark::State& state) {
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // Fresh in each round, so every parse fills an empty list, and freeing the records counts
    // towards the time as well.
    std::vector<CookItem> items;
    int total = 0;
    if (RecipeListReply::parseResourceXml(hundredRecipes(), items, total) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(items.data());
  }
}

// Reads every text of every recipe with libxml2 alone: the same work without building records.
std::size_t walkTexts(xmlNode* node) {
  // Sums the byte lengths of the leaf texts below `node`. A prepares-list, for example, is entered
  // once and its five texts such as "食材0:100g", 12 bytes each in UTF-8, add 60.
  std::size_t bytes = 0;
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    // Only the first child is looked at to tell a container from a leaf. Whitespace before a
    // nested element would make the container count as one leaf, its texts then being read in a
    // single piece.
    if (child->children && child->children->type == XML_ELEMENT_NODE) {
      bytes += walkTexts(child);
    } else {
      // libxml2 hands back a newly allocated copy, which the caller has to release with xmlFree.
      xmlChar* text = xmlNodeGetContent(child);
      bytes += text ? xmlStrlen(text) : 0;
      xmlFree(text);
    }
  }
  return bytes;
}

void ListReply_bareLibxml2(benchmark::State& state) {
  // Fetched ahead of the loop, so that building the reply is not timed.
  const std::string& reply = hundredRecipes();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, nullptr, XML_PARSE_NONET);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST "//xml/cookbook", context);
    std::size_t bytes = 0;
    // The node set can be null when nothing matches; the loop then does not run and the sum stays
    // 0.
    for (int i = 0; result->nodesetval && i < result->nodesetval->nodeNr; ++i) {
      bytes += walkTexts(result->nodesetval->nodeTab[i]);
    }
    benchmark::DoNotOptimize(bytes);
    // The result points at nodes inside the document, so it is released first and the document
    // last.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
  }
}

constexpr int kFavourites = 1000;

void Favourites_store(benchmark::State& state) {
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    // With the clock stopped, each round gets an empty store again; what is timed is the 1000
    // inserts and the one read after them.
    state.PauseTiming();
    (void)kit::files::remove(CookDataBase::dataFilePath());
    CookDataBase::create_cook_db();
    state.ResumeTiming();
    CookItem item;
    item.cbSmallPic = "http://pics/s.jpg";
    for (int i = 0; i < kFavourites; ++i) {
      item.cbId = std::to_string(i);
      item.cbName = "红烧肉" + item.cbId;
      CookDataBase::insert_collect(item);
    }
    // The ids "0" to "999" are all different, so no insert replaces an earlier one and exactly
    // kFavourites rows are expected back.
    auto all = CookDataBase::query_collect_all();
    if (!all || all->size() != kFavourites) state.SkipWithError("favourites lost");
  }
}

// The same statements through the sqlite3 interface: a connection and a transaction per insert.
void Favourites_bareSqlite(benchmark::State& state) {
  const std::string path = (kit::Paths::documents() / "bare_collect.db").string();
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    state.PauseTiming();
    (void)kit::files::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "create table if not exists cook_collect(cbId text primary key, cbName text, imageUrl text, "
                 "addTime timestamp default (datetime('now', 'localtime')))",
                 nullptr, nullptr, nullptr);
    // Closed again before timing resumes, because every timed insert opens a connection of its
    // own.
    sqlite3_close(db);
    state.ResumeTiming();
    for (int i = 0; i < kFavourites; ++i) {
      const std::string id = std::to_string(i);
      const std::string name = "红烧肉" + id;
      sqlite3_open(path.c_str(), &db);
      // Each insert pays for its own commit, 1000 in a round. One transaction around the whole
      // loop would be far cheaper and would no longer compare with single inserts.
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db, "replace into cook_collect(cbId, cbName, imageUrl) values(?, ?, ?)", -1, &insert, nullptr);
      // SQLITE_TRANSIENT makes SQLite copy the text at once; the literal bound third outlives the
      // statement, so SQLITE_STATIC spares that copy.
      sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, "http://pics/s.jpg", -1, SQLITE_STATIC);
      sqlite3_step(insert);
      // Must come before the close: sqlite3_close refuses with SQLITE_BUSY while a statement is
      // still open, and the connection would stay behind.
      sqlite3_finalize(insert);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* query = nullptr;
    // datetime('now') counts whole seconds, so many rows share one addTime; the rowid then puts
    // the later insert first.
    sqlite3_prepare_v2(db, "select cbId, cbName, imageUrl from cook_collect order by addTime desc, rowid desc", -1,
                       &query, nullptr);
    std::vector<std::string> ids;
    // The column's text is valid only until the next step, hence the copy into a string. An error
    // ends the loop just as the last row does, and the count below then shows it.
    while (sqlite3_step(query) == SQLITE_ROW)
      ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    sqlite3_close(db);
    if (ids.size() != kFavourites) state.SkipWithError("rows lost");
  }
}

// Reading what the favourites list shows, from a store of 10,000 filled once.
constexpr int kManyFavourites = 10000;

// Whichever read benchmark comes first fills the store, and the other finds it filled. The flag
// lasts for the whole process, so nothing may delete the data file between the two.
void fillManyFavourites() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  // Makes the table that the raw insert below needs.
  CookDataBase::create_cook_db();
  sqlite3* db = nullptr;
  sqlite3_open(CookDataBase::dataFilePath().c_str(), &db);
  // Counts from 0 while i < 9999, giving 0 to 9999: 10,000 rows, which must agree with
  // kManyFavourites. Being one statement, it commits once. Rows 0 to 999 may be there already from
  // Favourites_store; OR REPLACE keeps the count at 10,000 as long as cbId is unique in the table.
  sqlite3_exec(db,
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
               "INSERT OR REPLACE INTO cook_collect(cbId, cbName, imageUrl) "
               "SELECT i, '红烧肉' || i, 'http://pics/' || i || 's.jpg' FROM n",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void FavouritesRead_store(benchmark::State& state) {
  fillManyFavourites();
  for (auto _ : state) {
    auto all = CookDataBase::query_collect_all();
    if (!all || all->size() != kManyFavourites) state.SkipWithError("favourites lost");
    benchmark::DoNotOptimize(all);
  }
}

// The same query through the sqlite3 interface, keeping the three columns of each row.
void FavouritesRead_bareSqlite(benchmark::State& state) {
  fillManyFavourites();
  struct Row {
    std::string id, name, picture;
  };
  for (auto _ : state) {
    // Opening and closing the connection is part of each timed read.
    sqlite3* db = nullptr;
    sqlite3_open(CookDataBase::dataFilePath().c_str(), &db);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "select cbId, cbName, imageUrl from cook_collect order by addTime desc, rowid desc", -1,
                       &query, nullptr);
    std::vector<Row> rows;
    const auto text = [&](int column) {
      // A string cannot be made from a null pointer, so this needs all three columns set, as
      // fillManyFavourites does for each row.
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, column)));
    };
    while (sqlite3_step(query) == SQLITE_ROW) rows.push_back({text(0), text(1), text(2)});
    sqlite3_finalize(query);
    sqlite3_close(db);
    if (rows.size() != kManyFavourites) state.SkipWithError("rows lost");
    benchmark::DoNotOptimize(rows);
  }
}

// 51,200 bytes, the same entry for both cache benchmarks.
const std::string kEntry(50 * 1024, 'c');

void CacheRead_cache(benchmark::State& state) {
  DiskCache& cache = DiskCache::sharedCache();
  // Stored once before the loop, so only reads are timed.
  cache.setData("bench-entry", kEntry);
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    auto data = cache.dataForKey("bench-entry");
    if (!data || data->size() != kEntry.size()) state.SkipWithError("entry lost");
    benchmark::DoNotOptimize(data);
  }
}

void CacheRead_plainFile(benchmark::State& state) {
  const std::string path = (kit::Paths::caches() / "plain-entry").string();
  (void)kit::files::writeAtomically(path, kEntry);
  const bench::ProcessCpuTime processCpu(state);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    // Sized from fstat and filled by a single read; any other result, a failure's -1 included, is
    // reported as a short read.
    std::string data(static_cast<std::size_t>(info.st_size), '\0');
    if (::read(fd, data.data(), data.size()) != info.st_size) state.SkipWithError("short read");
    ::close(fd);
    benchmark::DoNotOptimize(data);
  }
}

BENCHMARK(ListReply_records);
BENCHMARK(ListReply_bareLibxml2);
// Order matters here: Favourites_store deletes the data file each round, so it has to run before
// the FavouritesRead pair, whose fill happens only once.
BENCHMARK(Favourites_store)->Unit(benchmark::kMillisecond);
BENCHMARK(Favourites_bareSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(FavouritesRead_store)->Unit(benchmark::kMillisecond);
BENCHMARK(FavouritesRead_bareSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheRead_cache);
BENCHMARK(CacheRead_plainFile);

}  // namespace

int main(int argc, char** argv) {
  std::string home = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `home` holds the real directory name afterwards.
  if (!::mkdtemp(home.data())) return 1;
  ::setenv("LUMORA_HOME", home.c_str(), 1);
  // The status is kept so that the temporary home can be removed before the program returns it.
  const int status = bench::runComparing(argc, argv, [](const bench::RatioReporter& reporter) {
    // Benchmarks are looked up by these strings, so renaming a function above means changing its
    // name here too. The last number is the aim for the ratio.
    reporter.printRatio("ListReply_records", "ListReply_bareLibxml2", 1.5);
    reporter.printRatio("Favourites_store", "Favourites_bareSqlite", 2);
    reporter.printRatio("FavouritesRead_store", "FavouritesRead_bareSqlite", 1.3);
    reporter.printRatio("CacheRead_cache", "CacheRead_plainFile", 2);
  });
  (void)kit::files::remove(home);
  return status;
}
