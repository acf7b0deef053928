#pragma once
// What the screens that download recipe pictures to files share: a download file of its own in
// tmp/, the test of a usable picture reply, and reading the file once it has arrived (off the main
// thread: read, removed, decoded, cached on disk only when it is a picture).

#include <filesystem>
#include <functional>
#include <string>

#include "kit/HttpRequest.h"
#include "kit/Image.h"
#include "kit/LifeGuard.h"

namespace picturedownload {

// A new file in tmp/ named by the decimal absolute value of a random 32-bit number, created empty
// so that no other download takes the same name while this one runs.
std::filesystem::path newDownloadFile();

// Status 200, no error and a "Content-Type" of "image/jpeg" or "image/png".
bool isPictureReply(const kit::HttpRequest& request);

// Reads and removes the download file in the background; a body that decodes as a picture goes to
// the shared disk cache under `cacheKey`. `done` gets the picture (null when there was none) on the
// main thread, unless `owner` is gone.
void readDownloadedPicture(const kit::LifeGuard& owner, const std::filesystem::path& file, std::string cacheKey,
                           std::function<void(kit::Image)> done);

// Removes a download file that will not be read (a failed or unusable reply).
void discardDownload(const std::filesystem::path& file);

// Ends a finished picture download that carries "identify" and "url" in its user info: a picture
// reply is read as readDownloadedPicture does (cached under the MD5 of "url"), and `done` gets its
// "identify" and the picture; any other reply's file is removed and `done` gets its "identify" and
// a null picture at once.
void finishDownload(const kit::LifeGuard& owner, const kit::HttpRequest& request,
                    std::function<void(const std::string& identify, kit::Image)> done);

// Ends a failed picture download: logged, its file removed.
void failDownload(const kit::HttpRequest& request);

// Removes from tmp/ the partial files of downloads whose process has ended (killed, or quit while
// downloading), and the download files an earlier run made and never read (last written before this
// run began); this run's are left. Touches the disk: off the main thread.
void removeLeftoverDownloads();

}  // namespace picturedownload
