// The sample back office's synchronisation downloads: the data refresh (download-refresh and its
// confirmation), the picture announcements (download-image and its confirmation) and the
// pictures themselves (imagens/<product id>/<file>, from data/sample/imagens).
//
// A download is offered until it is confirmed: the changes held for the next refresh become one
// batch under a new protocol at the first download that finds them, and every download answers
// that same batch until its protocol is confirmed; changes held meanwhile wait for the batch
// after it. Pictures work the same way, for each terminal on its own: every terminal is offered
// every picture announced (one that registers later too), in batches of its own that only its own
// confirmation ends. Downloads are signed requests of a registered terminal.
//
// Control routes for a back office run by hand (127.0.0.1 only, no authorisation):
//   POST sample/hold-refresh    body {"<table>": [rows], ...}: held for the next refresh
//   POST sample/announce-images body [{"produto_id", "filename", "status", "url"}, ...], or empty
//                               for every picture of data/sample/imagens
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "support/backoffice/backoffice_state.h"
#include "support/backoffice/routes.h"

namespace pdv::test {

class SampleBackOffice;

class DownloadState {
  public:
    explicit DownloadState(std::filesystem::path dataDir);

    // ---- data refresh ----
    // Rows of a table held for the next refresh (after the rows already held for it).
    void holdRows(const std::string& table, platform::json::Array rows);
    // A whole reply held for the next refresh, sent as it stands (gzip-compressed) in place of
    // the held rows until `protocol` is confirmed. For malformed replies.
    void holdRawRefresh(std::string body, std::string protocol);
    bool refreshPending() const;                          // something is held or offered
    std::optional<std::string> offeredRefresh() const;    // the protocol being offered
    std::vector<std::string> confirmedRefreshes() const;  // in confirmation order
    int refreshesServed() const;                          // replies with content

    // ---- pictures ----
    // Announces a picture at the next image download. An empty url points at this back office's
    // imagens/<product id>/<file name>.
    void announcePicture(std::string productId, std::string fileName, std::string status = "A",
                         std::string url = {});
    // Announces every picture of data/sample/imagens (done once when the back office starts).
    void announceSamplePictures();
    // Forgets the pictures announced and not yet offered to a terminal (an offered batch stays).
    void clearPictureAnnouncements();
    // Serves these bytes at imagens/<product id>/<file name> in place of the sample file.
    void setPicture(const std::string& productId, const std::string& fileName, std::string bytes);
    // The protocol of a batch on offer to some terminal; the protocols confirmed, in order.
    std::optional<std::string> offeredImages() const;
    std::vector<std::string> confirmedImages() const;
    // imagens/ paths served with status 200, in order.
    std::vector<std::string> picturesServed() const;

    // ---- used by the routes ----
    struct Reply {
        int status = 204;
        std::string body;
    };
    Reply nextRefresh();
    bool confirmRefresh(const std::string& protocol);
    // The terminal is named by its token.
    Reply nextImages(const std::string& terminal, const std::string& host);
    bool confirmImages(const std::string& terminal, const std::string& protocol);
    std::optional<std::string> picture(const std::string& productId, const std::string& fileName);

    // ---- kept across restarts ----
    // The held rows, the batches on offer, the confirmed protocols and the last protocol number,
    // the pictures announced: what a terminal needs to find again after a restart.
    platform::json::Value kept() const;
    void restore(const platform::json::Value& kept);

  private:
    struct Batch {
        std::string protocol;
        std::string body;
    };
    mutable std::mutex mutex_;
    std::filesystem::path dataDir_;
    std::vector<std::pair<std::string, platform::json::Array>> held_;
    std::optional<Batch> rawRefresh_;
    std::optional<Batch> offeredRefresh_;
    std::vector<std::string> confirmedRefreshes_;
    int refreshesServed_ = 0;
    int64_t lastProtocol_ = 0;
    // Every picture announced, in order; those before announcedFloor_ are offered to no terminal
    // any more (clearPictureAnnouncements).
    platform::json::Array announced_;
    std::size_t announcedFloor_ = 0;
    struct TerminalImages {
        std::size_t delivered = 0;  // the announcements offered to it so far
        std::optional<Batch> offered;
    };
    std::map<std::string, TerminalImages> imageTerminals_;
    std::vector<std::string> confirmedImages_;
    std::vector<std::pair<std::string, std::string>> pictureOverrides_;
    std::vector<std::string> picturesServed_;
};

// Adds the routes at the root of server, with a new DownloadState. state must outlive server.
void addDownloadRoutes(httplib::Server& server, BackOfficeState& state, std::filesystem::path dataDir);

// The download state of a back office (found by its BackOfficeState); throws std::logic_error
// when it has none.
DownloadState& downloadState(const BackOfficeState& state);
DownloadState& downloadState(SampleBackOffice& backOffice);

}  // namespace pdv::test
