// The pictures of one product shown one at a time in a picture control, from the local picture
// folder the image download fills (imagem/<product id>/), with imagem/default.jpg when a product
// has none or a picture cannot be shown; and the zoom window over the current picture.
//
// A picture name comes from the back office: only its file-name part is used, and the file must
// lie inside the product's folder; anything else shows the default picture.
#pragma once

#include <QLabel>
#include <QPixmap>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pdv::sale {

class TClasseExibeImagem {
  public:
    struct Registro {
        int64_t id = 0;
        int64_t sequencia = 0;
        std::string file;
    };

    // Sets the folders, Indice 0, and shows the default picture in the control (which may be
    // null: then nothing is ever shown).
    TClasseExibeImagem(QLabel* imagem, const std::string& produtoId);

    QLabel* Imagem;
    std::string ProdutoId;               // trimmed
    std::filesystem::path PastaImagens;  // <application folder>/imagem
    std::filesystem::path PastaProduto;  // PastaImagens/<product id>; empty for an id that is no plain name
    std::vector<Registro> Imagens;
    int Indice = 0;

    // Appends a picture (nothing is shown).
    void Adicionar(int64_t id, int64_t sequencia, const std::string& file);
    // Shows the picture at indice when it is in the list.
    void Exibir(int indice);
    // The next or the previous picture, staying at the last or the first.
    void Proxima();
    void Anterior();
    // The zoom window over the current picture, modally; "Nenhuma Imagem Disponível" without one.
    void Ampliar();

    // The file of a picture name: PastaProduto / its file-name part; empty when the name has no
    // safe file-name part or there is no product folder.
    std::filesystem::path CaminhoImagem(const std::string& file) const;
    // What the control shows now (null when it is empty).
    const QPixmap& Atual() const { return atual_; }

  private:
    void MostrarAtual();
    void MostrarPadrao();
    void mostrar(const QPixmap& figura);

    QPixmap atual_;
};

}  // namespace pdv::sale
