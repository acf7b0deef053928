// lumora-seed-db: makes an SQLite file from a schema script, for the databases the app package ships
// (the empty friend cache). Usage: lumora-seed-db SCHEMA.sql OUTPUT.sqlite3
// The file is written beside its target and renamed into place, so a failed run leaves no half file.

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumora-seed-db SCHEMA.sql OUTPUT.sqlite3\n");
    return 2;
  }
  std::ifstream schemaFile(argv[1]);
  if (!schemaFile) {
    std::fprintf(stderr, "lumora-seed-db: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream schema;
  schema << schemaFile.rdbuf();

  const std::filesystem::path target = argv[2];
  const std::filesystem::path temporary = target.string() + ".new";
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::filesystem::remove(temporary, ec);

  sqlite3* db = nullptr;
  if (sqlite3_open(temporary.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "lumora-seed-db: cannot create %s\n", temporary.c_str());
    sqlite3_close(db);
    return 1;
  }
  char* error = nullptr;
  const int rc = sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) std::fprintf(stderr, "lumora-seed-db: %s: %s\n", argv[1], error ? error : "failed");
  sqlite3_free(error);
  if (sqlite3_close(db) != SQLITE_OK || rc != SQLITE_OK) {
    std::filesystem::remove(temporary, ec);
    return 1;
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::fprintf(stderr, "lumora-seed-db: cannot write %s: %s\n", target.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
