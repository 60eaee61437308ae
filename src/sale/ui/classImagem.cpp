#include "sale/ui/classImagem.h"

#include <QImageReader>

#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "sale/ui/ufrmZoom.h"

namespace pdv::sale {

namespace fs = std::filesystem;

TClasseExibeImagem::TClasseExibeImagem(QLabel* imagem, const std::string& produtoId)
    : Imagem(imagem), ProdutoId(platform::text::trimBlanks(produtoId)) {
    PastaImagens = platform::paths::applicationFolder() / "imagem";
    // The product's folder is its id as a plain name; an id with folder parts names none.
    const fs::path base = platform::paths::safeBaseName(ProdutoId);
    if (!base.empty() && base.string() == ProdutoId) PastaProduto = PastaImagens / base;
    if (Imagem) Imagem->setAlignment(Qt::AlignCenter);
    MostrarPadrao();
}

void TClasseExibeImagem::Adicionar(int64_t id, int64_t sequencia, const std::string& file) {
    Imagens.push_back({id, sequencia, file});
}

void TClasseExibeImagem::Exibir(int indice) {
    if (indice < 0 || indice >= static_cast<int>(Imagens.size())) return;
    Indice = indice;
    MostrarAtual();
}

void TClasseExibeImagem::Proxima() {
    if (Imagens.empty()) return;
    if (Indice < static_cast<int>(Imagens.size()) - 1) ++Indice;
    MostrarAtual();
}

void TClasseExibeImagem::Anterior() {
    if (Imagens.empty()) return;
    if (Indice > 0) --Indice;
    MostrarAtual();
}

fs::path TClasseExibeImagem::CaminhoImagem(const std::string& file) const {
    if (PastaProduto.empty()) return {};
    // A name from the back office keeps only its file-name part ("../x.png" and "a\\x.png" give
    // "x.png"), so the file stays inside the product's folder.
    return platform::paths::safeChild(PastaProduto, file);
}

void TClasseExibeImagem::MostrarAtual() {
    if (!Imagem) return;
    if (Imagens.empty() || Indice < 0 || Indice >= static_cast<int>(Imagens.size())) return MostrarPadrao();
    const fs::path arquivo = CaminhoImagem(Imagens[static_cast<std::size_t>(Indice)].file);
    std::error_code erro;
    if (arquivo.empty() || !fs::is_regular_file(arquivo, erro)) return MostrarPadrao();
    // The reader decides by the file's content, so "FOTO.WEBP" is read as WebP.
    QImageReader leitor(QString::fromStdString(arquivo.string()));
    leitor.setDecideFormatFromContent(true);
    const QImage figura = leitor.read();
    if (figura.isNull()) return MostrarPadrao();
    mostrar(QPixmap::fromImage(figura));
}

void TClasseExibeImagem::MostrarPadrao() {
    if (!Imagem) return;
    QPixmap padrao;
    const fs::path arquivo = PastaImagens / "default.jpg";
    std::error_code erro;
    if (fs::is_regular_file(arquivo, erro)) padrao.load(QString::fromStdString(arquivo.string()));
    mostrar(padrao);
}

void TClasseExibeImagem::mostrar(const QPixmap& figura) {
    atual_ = figura;
    if (figura.isNull()) {
        Imagem->clear();
        return;
    }
    // Stretched proportionally into the control, centred.
    const QSize area = Imagem->size().expandedTo(QSize(1, 1));
    Imagem->setPixmap(figura.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TClasseExibeImagem::Ampliar() {
    if (!Imagem || Imagens.empty()) {
        platform::dialogs::information("Nenhuma Imagem Disponível");
        return;
    }
    if (atual_.isNull()) MostrarAtual();
    TfrmZoom zoom(Imagem->window());
    zoom.DefinirImagem(atual_);
    zoom.exec();
}

}  // namespace pdv::sale
