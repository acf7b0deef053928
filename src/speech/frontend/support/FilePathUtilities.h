#pragma once
// Paths in and beside the Documents folder, and copies of package resources into them. Any thread.
#include <optional>
#include <string>

class FilePathUtilities {
 public:
  static std::string getDocumentDirectory();
  static std::string getFileFullPathInDocument(const std::string& name);
  // Documents/name when it exists, else <parent of Documents>/name.
  static std::string getFileFullPath(const std::string& name);
  // The text before the last "/" (scanning back from the second-to-last character); nullopt when
  // that "/" is the second-to-last or the first character, or there is none.
  static std::optional<std::string> getParentFolderName(const std::string& path);
  static bool copySettingFileToDocumentFolderIfNotExist(const std::string& name);
  static bool copySettingFileToDocumentFolder(const std::string& name);
  static bool deleteFileInDocFolder(const std::string& name);
  static bool deleteFileInFolder(const std::string& folder, const std::string& name);
  static bool copyConfigFileToWritableFolder(const std::string& name);
  static std::optional<std::string> getDocParentFolderByFileName(const std::string& name);
};
