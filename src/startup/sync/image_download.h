// One pass of the picture download: ask the terminal web host which product pictures to fetch,
// fetch each into imagem/<product id>/<file name> beside the executable, and confirm the download.
//
// Window-free and thread-free: the image thread runs passes on its own thread; tests run them in
// place. Names from the reply are reduced to plain base names and every file is written to a
// temporary file and renamed, so a picture is either the old one or the whole new one.
//
// The download is confirmed whatever happened to the single pictures; a picture that could not
// be fetched is kept in the local table imagem_pendente and tried again at later passes (up to
// kMaxTentativas times).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "platform/json/json.h"

namespace pdv::startup {

class ImageDownloadPass {
  public:
    using Relatar = std::function<void(const std::string& texto, const std::string& tipo)>;
    using Pausar = std::function<void(std::chrono::milliseconds)>;

    // Tries of one picture (its first and the retries) before it is given up and logged.
    static constexpr int kMaxTentativas = 10;

    // token: the terminal token. logName: the log of failed pictures. pausar: how the pass waits
    // (a plain sleep when empty).
    ImageDownloadPass(std::string token, std::string logName, Relatar relatar, Pausar pausar = {});

    // One pass; lowers SincronizarImagens first. True when the download request succeeded (the
    // single pictures may still have failed).
    bool BaixarImagens();

    // One announced picture: makes its folder, then fetches it when its status is "A". True when
    // the picture is in place (or nothing was to be fetched). A failure is logged and the picture
    // goes to the retry list unless its names are refused.
    bool BaixarImagem(const platform::json::Object& elemento, const std::string& progresso);

    // Product id and file name of a picture.
    using Chaves = std::set<std::pair<std::string, std::string>>;
    // Tries the pictures of the retry list once more, but those already tried (this pass);
    // returns how many arrived.
    int retryPending(const Chaves& tentadas = {});

    // The folder of a product's pictures; empty when the id is not a safe folder name.
    static std::filesystem::path PastaProduto(const std::string& produtoId);

    // Asked between two pictures and before the confirmation: when it answers true the pass ends
    // there, unconfirmed (the thread is stopping; the back office announces the same pictures
    // again).
    void setStopCheck(std::function<bool()> parar) { parar_ = std::move(parar); }

    const std::string& Protocolo() const { return protocolo_; }

  private:
    void relatar(const std::string& texto, const std::string& tipo = "processando");
    void pausar(std::chrono::milliseconds ms);
    bool buscar(const std::string& produtoId, const std::string& arquivo, const std::string& url);
    void anotarFalha(const std::string& produtoId, const std::string& arquivo, const std::string& url,
                     const std::string& erro);
    void retirarPendente(const std::string& produtoId, const std::string& arquivo);

    std::string token_;
    std::string logName_;
    Relatar relatar_;
    Pausar pausar_;
    std::function<bool()> parar_;
    std::string dataAuth_;
    std::string protocolo_;
};

}  // namespace pdv::startup
