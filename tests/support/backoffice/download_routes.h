// The sample back office's synchronisation downloads: the data refresh (download-refresh and its
// confirmation), the picture announcements (download-image and its confirmation) and the
// pictures themselves (imagens/<product id>/<file>, from data/sample/imagens).
//
// Each terminal has a refresh queue of its own, as it has its own pictures: a change held for every
// terminal (the catalogue, the settings, the people) goes to each one, a terminal registered later
// too; a change held for one terminal (its registers) goes to it alone. A download is offered until
// it is confirmed: the changes a terminal has not had become one batch under a new protocol at its
// first download that finds them, and its every download answers that same batch until that
// terminal confirms its protocol; changes held meanwhile wait for the batch after it. Pictures work
// the same way: every terminal is offered every picture announced (one that registers later too),
// in batches of its own that only its own confirmation ends. Downloads are signed requests of a
// registered terminal.
//
// Control routes for a back office run by hand (127.0.0.1 only, no authorisation):
//   POST sample/hold-refresh    body {"<table>": [rows], ...}: held for every terminal's next refresh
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
    // state: the back office whose terminals download (its registered terminals, the terminal of
    // each register); it must outlive this one. Null: the terminals are those that downloaded.
    explicit DownloadState(std::filesystem::path dataDir, const BackOfficeState* state = nullptr);

    // ---- data refresh ----
    // Rows of a table held for every terminal's next refresh (after the rows already held).
    void holdRows(const std::string& table, platform::json::Array rows);
    // Rows of a table held for the next refresh of one terminal alone (its token).
    void holdRowsFor(const std::string& terminal, const std::string& table, platform::json::Array rows);
    // A whole reply held for every terminal's next refresh, sent as it stands (gzip-compressed),
    // alone in its batch, until `protocol` is confirmed. For malformed replies.
    void holdRawRefresh(std::string body, std::string protocol);
    bool refreshPending() const;                          // a terminal has changes held or on offer
    std::optional<std::string> offeredRefresh() const;    // the protocol on offer to some terminal
    std::vector<std::string> confirmedRefreshes() const;  // in confirmation order, every terminal's
    int refreshesServed() const;                          // replies with content
    // Confirms the batch of that protocol, whichever terminal it is on offer to.
    bool confirmRefresh(const std::string& protocol);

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
    // The terminal is named by its token.
    Reply nextRefresh(const std::string& terminal);
    bool confirmRefresh(const std::string& terminal, const std::string& protocol);
    Reply nextImages(const std::string& terminal, const std::string& host);
    bool confirmImages(const std::string& terminal, const std::string& protocol);
    std::optional<std::string> picture(const std::string& productId, const std::string& fileName);

    // ---- kept across restarts ----
    // The changes held, each terminal's place in them and its batch on offer, the confirmed
    // protocols and the last protocol number, the pictures announced: what a terminal needs to
    // find again after a restart. A state kept before terminals had queues of their own (one
    // queue, "held" and "offeredRefresh") is taken into them: its registers for the terminal of
    // each, everything else for every terminal.
    platform::json::Value kept() const;
    void restore(const platform::json::Value& kept);

  private:
    struct Batch {
        std::string protocol;
        std::string body;
    };
    // A change held: rows of a table, or a whole reply (raw), for one terminal or every one ("").
    struct Held {
        std::string terminal;
        std::string table;
        platform::json::Array rows;
        std::optional<Batch> raw;
    };
    struct TerminalRefresh {
        std::size_t delivered = 0;  // the changes of held_ put in its batches so far
        std::optional<Batch> offered;
    };
    static bool heldFor(const Held& held, const std::string& terminal);
    std::vector<std::string> terminalTokens() const;
    // The rows of an older state's single queue, each for the terminals it belongs to.
    void takeOlderQueue(const std::string& table, const platform::json::Array& rows,
                        const std::vector<StoredRegister>& registers, std::vector<Held>& into) const;

    mutable std::mutex mutex_;
    std::filesystem::path dataDir_;
    const BackOfficeState* state_ = nullptr;
    std::vector<Held> held_;  // every change held, in order
    std::map<std::string, TerminalRefresh> refreshTerminals_;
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
