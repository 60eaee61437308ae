#include "startup/sync/jsonObject.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/json/json_stream.h"
#include "platform/text/ascii.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

namespace json = platform::json;
using platform::text::trimBlanks;

namespace {

// Depths of the reply: the document, its members, the tables of "resultado", their rows and the
// rows' members.
enum : std::size_t { kMembro = 1, kTabela = 2, kLinha = 3, kColuna = 4 };

bool ehResultado(const std::string& nome) {
    return json::equalsIgnoreCase(nome, "resultado");
}

// The rows as the check met them, in a compact form of this file's own, so they are not parsed
// again: 'T' and the table's index when a table begins; 'R', the member count and each member's
// name (trimmed, as columns are named), kind and value for a row; 'E' when the table ends. A name
// equal to the one the previous row of the table has at the same place is written as a mark
// (kMesmoNome) instead. Written and read back by the same process, beside the reply.
constexpr uint32_t kMesmoNome = 0xFFFFFFFFu;

class EscritaDeLinhas {
  public:
    explicit EscritaDeLinhas(const std::filesystem::path& arquivo) : f_(std::fopen(arquivo.c_str(), "wb")) {
        if (!f_) throw std::runtime_error("não foi possível gravar " + arquivo.string());
    }
    ~EscritaDeLinhas() {
        if (f_) std::fclose(f_);
    }
    EscritaDeLinhas(const EscritaDeLinhas&) = delete;
    EscritaDeLinhas& operator=(const EscritaDeLinhas&) = delete;

    void tabela(std::size_t indice) {
        buf_ += 'T';
        por(static_cast<uint32_t>(indice));
    }
    void fimTabela() { buf_ += 'E'; }
    void linha() {
        buf_ += 'R';
        inicioLinha_ = buf_.size();
        membros_ = 0;
        por(membros_);
    }
    // mesmoNome: the name is the one the previous row written in this table has at this place.
    void membro(std::string_view nome, bool mesmoNome, const json::Value& v) {
        if (v.isString()) return texto(nome, mesmoNome, v.stringRef());
        nomear(nome, mesmoNome);
        switch (v.type()) {
            case json::Type::Boolean:
                buf_ += v.asBoolean() ? 'V' : 'F';
                break;
            case json::Type::Integer:
                buf_ += 'i';
                por(v.asInteger());
                break;
            case json::Type::Number:
                buf_ += 'd';
                por(v.asNumber());
                break;
            default:
                buf_ += 'n';
                break;
        }
    }
    void texto(std::string_view nome, bool mesmoNome, std::string_view s) {
        nomear(nome, mesmoNome);
        buf_ += 's';
        por(static_cast<uint32_t>(s.size()));
        buf_ += s;
    }
    void fimLinha() {
        std::memcpy(buf_.data() + inicioLinha_, &membros_, sizeof membros_);
        if (buf_.size() >= kLimite) descarregar();
    }
    void concluir() {
        descarregar();
        const bool ok = std::fclose(f_) == 0;
        f_ = nullptr;
        if (!ok) throw std::runtime_error("falha ao gravar as linhas da atualização");
    }

  private:
    static constexpr std::size_t kLimite = 1 << 20;

    template <class T>
    void por(T v) {
        buf_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void nomear(std::string_view nome, bool mesmoNome) {
        if (mesmoNome) {
            por(kMesmoNome);
        } else {
            por(static_cast<uint32_t>(nome.size()));
            buf_ += nome;
        }
        ++membros_;
    }
    void descarregar() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
            throw std::runtime_error("falha ao gravar as linhas da atualização");
        buf_.clear();
    }

    std::FILE* f_;
    std::string buf_;
    std::size_t inicioLinha_ = 0;
    uint32_t membros_ = 0;
};

// A row read back, with whether its member names are those of the row before it.
struct LinhaLida {
    json::Value registro;
    bool mesmosNomes = false;
};

class LeituraDeLinhas {
  public:
    explicit LeituraDeLinhas(const std::filesystem::path& arquivo)
        : f_(std::fopen(arquivo.c_str(), "rb")), buf_(1 << 20) {
        if (!f_) throw std::runtime_error("não foi possível ler " + arquivo.string());
    }
    ~LeituraDeLinhas() { std::fclose(f_); }
    LeituraDeLinhas(const LeituraDeLinhas&) = delete;
    LeituraDeLinhas& operator=(const LeituraDeLinhas&) = delete;

    // What the rows' file holds, in order.
    struct Destino {
        virtual ~Destino() = default;
        // An object to fill with the next row: a row handed over before (its names and texts
        // keep their room) or a new one.
        virtual json::Value reciclada() { return json::Value(json::Object()); }
        virtual void tabela(std::size_t indice) = 0;
        virtual void linha(LinhaLida&& linha) = 0;
        virtual void fimTabela(std::size_t indice) = 0;
    };

    // Hands the rows over in order; raises std::runtime_error when the file ends inside a record.
    void entregar(Destino& destino) {
        std::size_t tabela = 0;
        while (garantir(1)) {
            switch (buf_[p_++]) {
                case 'T':
                    tabela = ler<uint32_t>();
                    nAnteriores_ = 0;
                    haAnterior_ = false;
                    destino.tabela(tabela);
                    break;
                case 'E':
                    destino.fimTabela(tabela);
                    break;
                case 'R':
                    destino.linha(linha(destino.reciclada()));
                    break;
                default:
                    throw std::runtime_error("linhas da atualização ilegíveis");
            }
        }
    }

  private:
    // Fills registro (an object, maybe with the members of an earlier row) with the next row.
    LinhaLida linha(json::Value&& registro) {
        const auto n = ler<uint32_t>();
        LinhaLida lida{std::move(registro), haAnterior_ && n == nAnteriores_};
        json::Object& row = lida.registro.asObject();
        row.truncate(n);
        const std::size_t antigos = row.size();
        row.reserve(n + 1);  // and the key lookup's mark
        if (nomes_.size() < n) nomes_.resize(n);
        for (uint32_t k = 0; k < n; ++k) {
            if (const auto tamanho = ler<uint32_t>(); tamanho != kMesmoNome) {
                exigir(tamanho);
                nomes_[k].assign(buf_.data() + p_, tamanho);
                p_ += tamanho;
                lida.mesmosNomes = false;
            } else if (k >= nAnteriores_) {
                throw std::runtime_error("linhas da atualização ilegíveis");
            }
            const std::string& nome = nomes_[k];
            if (k < antigos) {
                if (row.name(k) != nome) row.rename(k, nome);
                valor(row.value(k));
            } else {
                json::Value v;
                valor(v);
                row.put(nome, std::move(v));
            }
        }
        nAnteriores_ = n;
        haAnterior_ = true;
        return lida;
    }

    // A member's kind and value, into v.
    void valor(json::Value& v) {
        switch (ler<char>()) {
            case 'V':
                v = true;
                break;
            case 'F':
                v = false;
                break;
            case 'i':
                v = static_cast<long long>(ler<int64_t>());
                break;
            case 'd':
                v = ler<double>();
                break;
            case 's': {
                const auto n = ler<uint32_t>();
                exigir(n);
                v.assignText(std::string_view(buf_.data() + p_, n));
                p_ += n;
                break;
            }
            default:
                v = json::Value();
                break;
        }
    }

    template <class T>
    T ler() {
        exigir(sizeof(T));
        T v;
        std::memcpy(&v, buf_.data() + p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    void exigir(std::size_t n) {
        if (!garantir(n)) throw std::runtime_error("linhas da atualização incompletas");
    }
    // Whether n bytes are there to read, reading more of the file when they are not.
    bool garantir(std::size_t n) {
        if (fim_ - p_ >= n) return true;
        std::memmove(buf_.data(), buf_.data() + p_, fim_ - p_);
        fim_ -= p_;
        p_ = 0;
        if (buf_.size() < n) buf_.resize(n);
        while (fim_ < n) {
            const std::size_t lidos = std::fread(buf_.data() + fim_, 1, buf_.size() - fim_, f_);
            if (lidos == 0) {
                if (std::ferror(f_)) throw std::runtime_error("falha ao ler as linhas da atualização");
                return false;
            }
            fim_ += lidos;
        }
        return true;
    }

    std::FILE* f_;
    std::vector<char> buf_;
    std::size_t p_ = 0;
    std::size_t fim_ = 0;
    std::vector<std::string> nomes_;  // the member names of the last row read, by place
    std::size_t nAnteriores_ = 0;     // its member count (0 at a table's beginning)
    bool haAnterior_ = false;         // a row of this table was read
};

// The first reading: the head of the reply, its tables and the check of every row, holding no
// row. After the first problem the rest is only read to the end (text that is not JSON still
// fails the reply first).
class Verificador : public json::StreamHandler {
  public:
    // escrita: where the rows go while no problem was found.
    explicit Verificador(EscritaDeLinhas& escrita) : escrita_(escrita) {}

    json::Value registro;
    json::Value protocolo;
    std::vector<std::pair<std::string, std::size_t>> tabelas;  // name, rows
    std::string forma;                                         // the reply is not of this form
    std::string problema;
    bool marcaUpdate = false;

    bool open(std::size_t depth, const std::string& nome, json::Type tipo) override {
        switch (depth) {
            case 0:
                objeto_ = tipo == json::Type::Object;
                if (!objeto_) forma = "a resposta não é um objeto JSON";
                return false;
            case kMembro:
                if (!objeto_) return false;
                if (ehResultado(nome) && !resultadoVisto_) {
                    resultadoVisto_ = true;
                    emResultado_ = tipo == json::Type::Object;
                    if (!emResultado_) forma = "\"resultado\" não é um objeto";
                    return false;
                }
                // A container in the head is taken whole, as it would be read.
                return cabecalho(nome) != nullptr;
            case kTabela:
                if (emResultado_) novaTabela(nome, tipo == json::Type::Array);
                return false;
            case kLinha:
                if (emResultado_ && lista_) {
                    novaLinha();
                    if (tipo == json::Type::Object) {
                        emLinha_ = true;
                        if (problema.empty()) escrita_.linha();
                    } else {
                        recusar(onde() + ": não é um objeto");
                    }
                }
                return false;
            case kColuna:
                if (emLinha_) coluna(nome, nullptr, nullptr, false);
                return false;
            default:
                return false;
        }
    }

    // Once a problem was found, rows are only read to the end of the text.
    bool plain(std::size_t depth, const std::string&) override {
        return !(depth >= kLinha && emResultado_ && !problema.empty());
    }

    // The texts of rows are set aside as they are read, without a copy.
    void text(std::size_t depth, const std::string& nome, const std::string& s) override {
        if (depth == kColuna && emLinha_) {
            coluna(nome, nullptr, &s, true);
        } else {
            value(depth, nome, json::Value(s));
        }
    }

    void close(std::size_t depth) override {
        if (depth == kMembro) {
            emResultado_ = false;
        } else if (depth == kTabela) {
            if (emResultado_ && lista_ && problema.empty()) escrita_.fimTabela();
            lista_ = false;
        } else if (depth == kLinha && emLinha_) {
            if (problema.empty()) escrita_.fimLinha();
            // This row's names are the next row's known names.
            emLinha_ = false;
            nAnteriores_ = nAtuais_;
            saltouAnterior_ = saltouAtual_;
        }
    }

    void value(std::size_t depth, const std::string& nome, json::Value&& v) override {
        switch (depth) {
            case 0:
                forma = "a resposta não é um objeto JSON";
                break;
            case kMembro:
                if (!objeto_) break;
                if (ehResultado(nome) && !resultadoVisto_) {
                    resultadoVisto_ = true;
                    if (!v.isNull()) forma = "\"resultado\" não é um objeto";
                } else if (json::Value* destino = cabecalho(nome)) {
                    *destino = std::move(v);
                    (destino == &registro ? registroVisto_ : protocoloVisto_) = true;
                }
                break;
            case kTabela:
                if (emResultado_) novaTabela(nome, false);
                break;
            case kLinha:
                if (emResultado_ && lista_) {
                    novaLinha();
                    recusar(onde() + ": não é um objeto");
                }
                break;
            case kColuna:
                if (emLinha_) coluna(nome, &v, nullptr, true);
                break;
            default:
                break;
        }
    }

  private:
    // Where the first "registro" or "protocolo" goes; null for any other member.
    json::Value* cabecalho(const std::string& nome) {
        if (!registroVisto_ && json::equalsIgnoreCase(nome, "registro")) return &registro;
        if (!protocoloVisto_ && json::equalsIgnoreCase(nome, "protocolo")) return &protocolo;
        return nullptr;
    }

    void recusar(std::string texto) {
        if (problema.empty()) problema = std::move(texto);
    }

    std::string onde() const { return "Tabela " + tabela_ + " registro " + std::to_string(linha_); }

    void novaTabela(const std::string& nome, bool lista) {
        tabelas.emplace_back(nome, 0);
        tabela_ = std::string(trimBlanks(nome));
        lista_ = lista;
        linha_ = 0;
        nAnteriores_ = 0;
        if (!TConexao::isPlainIdentifier(tabela_)) recusar("Nome de tabela recusado: \"" + nome + "\"");
        if (!lista) recusar("Tabela " + tabela_ + " não traz uma lista de registros");
        if (problema.empty()) escrita_.tabela(tabelas.size() - 1);
    }

    void novaLinha() {
        ++tabelas.back().second;
        ++linha_;
        nAtuais_ = 0;
        saltouAtual_ = false;
    }

    // One member of a row: simples tells whether its value is plain, and then v is the value, or
    // texto when it is a text.
    void coluna(const std::string& nome, const json::Value* v, const std::string* texto, bool simples) {
        const std::size_t k = nAtuais_++;
        if (!problema.empty()) return;
        // Rows of one table nearly always share their member names: a name equal to the
        // previous row's at the same place was checked already.
        const bool conhecido = k < nAnteriores_ && nomes_[k] == nome;
        if (!conhecido) {
            if (k < nomes_.size()) {
                nomes_[k] = nome;
            } else {
                nomes_.push_back(nome);
            }
        }
        // The rows' file writes such a name as a mark of its own while a member this one passes
        // over (the key lookup's mark) does not shift the places of this row or of the previous.
        const bool mesmoNome = conhecido && !saltouAnterior_ && !saltouAtual_;
        // Names are written trimmed: " id " is the key.
        const std::string_view col = trimBlanks(nome);
        if (!conhecido && !TConexao::isPlainIdentifier(col)) {
            recusar(onde() + ": nome de coluna recusado \"" + nome + "\"");
            return;
        }
        if (!simples) {
            recusar(onde() + ": valor da coluna " + nome + " não é um valor simples");
            return;
        }
        if (col.size() == 6 && json::equalsIgnoreCase(col, "update")) {
            // The mark of the key lookup: a row never brings its own, and none is set aside.
            marcaUpdate = true;
            saltouAtual_ = true;
            return;
        }
        const char* chave = col.size() == 2 && json::equalsIgnoreCase(col, "id")            ? "id"
                            : col.size() == 10 && json::equalsIgnoreCase(col, "hibrido_id") ? "hibrido_id"
                                                                                            : nullptr;
        if (chave) {
            // A key given as text is read by the key rule too (rare: keys come as numbers).
            const json::Value comoValor = texto ? json::Value(*texto) : json::Value();
            if (rowKey(texto ? &comoValor : v).invalid()) {
                recusar(onde() + ": " + chave + " inválido");
                return;
            }
        }
        if (texto) {
            escrita_.texto(col, mesmoNome, *texto);
        } else {
            escrita_.membro(col, mesmoNome, *v);
        }
    }

    EscritaDeLinhas& escrita_;
    bool objeto_ = false;
    bool resultadoVisto_ = false;
    bool registroVisto_ = false;
    bool protocoloVisto_ = false;
    bool emResultado_ = false;
    bool lista_ = false;
    bool emLinha_ = false;
    std::string tabela_;
    std::size_t linha_ = 0;
    std::vector<std::string> nomes_;  // the names of the row being read, then of the previous one past them
    std::size_t nAnteriores_ = 0, nAtuais_ = 0;
    bool saltouAnterior_ = false, saltouAtual_ = false;  // a member was left out of the row's record
};

// Rows read ahead on a thread of their own, handed over in order through a short queue: the
// reading of the file goes on while the rows before are written, and never more than a few
// thousand rows ahead. Rows the writing side is done with come back the other way, to the reading
// thread, which fills them again with the next rows instead of freeing them and making new ones;
// the emptied blocks go back to the writing side for its next block.
class LeituraAntecipada {
  public:
    struct Item {
        enum class Tipo { Tabela, Linhas, FimTabela, Erro, Fim } tipo = Tipo::Fim;
        std::size_t indice = 0;
        std::vector<LinhaLida> linhas;
        std::exception_ptr erro;
    };
    // Raised in the reading thread when the rows are no longer wanted.
    struct Cancelada {};

    static constexpr std::size_t kLote = 256;  // rows per item
    // Items queued at most: more rows than the writer of a table takes in one block (5000), so
    // the reading goes on while a block is written and the next block is there when it is done.
    static constexpr std::size_t kItens = 24;
    // Rows kept to be filled again: about as many as are on their way at once (the queue, a block
    // being written, a block coming back).
    static constexpr std::size_t kReserva = 16384;
    static constexpr std::size_t kLotesVazios = 2;

    // The reading side.
    void colocar(Item item) {
        std::unique_lock lock(mutex_);
        for (;;) {
            liberar(lock);
            livre_.wait(lock, [&] { return cancelada_ || itens_.size() < kItens || !descartes_.empty(); });
            if (cancelada_) throw Cancelada{};
            if (itens_.size() < kItens) break;
        }
        itens_.push_back(std::move(item));
        pronto_.notify_one();
    }
    // The reading thread ends: from now on rows come back to be freed where they are.
    void encerrarLeitura() {
        std::unique_lock lock(mutex_);
        liberar(lock);
        lendo_ = false;
        lock.unlock();
        reserva_ = {};
    }
    // An object for the next row: one that came back, or a new one.
    json::Value reciclada() {
        if (reserva_.empty()) return json::Value(json::Object());
        json::Value v = std::move(reserva_.back());
        reserva_.pop_back();
        return v;
    }

    // The writing side.
    Item retirar() {
        std::unique_lock lock(mutex_);
        pronto_.wait(lock, [&] { return !itens_.empty(); });
        Item item = std::move(itens_.front());
        itens_.pop_front();
        livre_.notify_one();
        return item;
    }
    // An empty block with room for rows, when one came back.
    json::Array loteVazio() {
        std::lock_guard lock(mutex_);
        if (lotesVazios_.empty()) return {};
        json::Array lote = std::move(lotesVazios_.back());
        lotesVazios_.pop_back();
        return lote;
    }
    void descartar(json::Array&& linhas) {
        std::unique_lock lock(mutex_);
        if (!lendo_) {
            lock.unlock();
            linhas.clear();
            return;
        }
        descartes_.push_back(std::move(linhas));
        livre_.notify_one();
    }
    void cancelar() {
        std::lock_guard lock(mutex_);
        cancelada_ = true;
        livre_.notify_all();
    }

  private:
    // Keeps the rows that came back to be filled again (frees those past the reserve), outside
    // the lock, and hands the emptied blocks back.
    void liberar(std::unique_lock<std::mutex>& lock) {
        while (!descartes_.empty()) {
            std::vector<json::Array> voltaram;
            voltaram.swap(descartes_);
            lock.unlock();
            for (json::Array& linhas : voltaram) {
                for (json::Value& linha : linhas) {
                    if (reserva_.size() == kReserva) break;
                    if (linha.isObject()) reserva_.push_back(std::move(linha));
                }
                linhas.clear();
            }
            lock.lock();
            for (json::Array& linhas : voltaram) {
                if (lotesVazios_.size() < kLotesVazios) lotesVazios_.push_back(std::move(linhas));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable pronto_, livre_;
    std::deque<Item> itens_;
    std::vector<json::Array> descartes_;
    std::vector<json::Array> lotesVazios_;
    std::vector<json::Value> reserva_;  // the reading thread's
    bool cancelada_ = false;
    bool lendo_ = true;
};

// The reading side: puts the rows read back into the queue, in batches.
class Enfileirador : public LeituraDeLinhas::Destino {
  public:
    explicit Enfileirador(LeituraAntecipada& fila) : fila_(fila) { lote_.reserve(LeituraAntecipada::kLote); }
    json::Value reciclada() override { return fila_.reciclada(); }
    void tabela(std::size_t indice) override { fila_.colocar({Tipo::Tabela, indice, {}, {}}); }
    void linha(LinhaLida&& linha) override {
        lote_.push_back(std::move(linha));
        if (lote_.size() == LeituraAntecipada::kLote) despachar();
    }
    void fimTabela(std::size_t indice) override {
        despachar();
        fila_.colocar({Tipo::FimTabela, indice, {}, {}});
    }

  private:
    using Tipo = LeituraAntecipada::Item::Tipo;
    void despachar() {
        if (lote_.empty()) return;
        fila_.colocar({Tipo::Linhas, 0, std::move(lote_), {}});
        lote_ = {};
        lote_.reserve(LeituraAntecipada::kLote);
    }
    LeituraAntecipada& fila_;
    std::vector<LinhaLida> lote_;
};

}  // namespace

TJsonSincronize::~TJsonSincronize() {
    Reiniciar();
}

void TJsonSincronize::Carregar(const std::filesystem::path& arquivo) {
    Reiniciar();
    std::filesystem::path linhas = arquivo;
    linhas += ".linhas";
    linhas_ = linhas;
    EscritaDeLinhas escrita(linhas);
    Verificador v(escrita);
    json::parseFile(arquivo, v);
    if (!v.forma.empty()) throw std::runtime_error(v.forma);
    escrita.concluir();
    registro_ = std::move(v.registro);
    protocolo_ = std::move(v.protocolo);
    tabelas_.reserve(v.tabelas.size());
    for (auto& [nome, linhas] : v.tabelas)
        tabelas_.push_back({std::move(nome), linhas});
    problema_ = std::move(v.problema);
    marcaUpdate_ = v.marcaUpdate;
}

int64_t TJsonSincronize::Registros() const {
    if (registro_.isNull()) return 0;
    if (registro_.isObject() || registro_.isArray() || registro_.isBoolean())
        throw json::ConversionError("registro inválido");
    return registro_.asInteger();
}

std::string TJsonSincronize::Protocolo() const {
    return protocolo_.asString();
}

void TJsonSincronize::Reiniciar() {
    if (!linhas_.empty()) {
        std::error_code ec;
        std::filesystem::remove(linhas_, ec);
        linhas_.clear();
    }
    registro_ = json::Value(0);
    protocolo_ = json::Value("");
    tabelas_.clear();
    problema_.clear();
    marcaUpdate_ = false;
}

std::string TJsonSincronize::Validar(bool* temMarcaUpdate) const {
    if (temMarcaUpdate) *temMarcaUpdate = marcaUpdate_;
    return problema_;
}

void TJsonSincronize::Leitor::descartar(json::Array&& linhas) {
    if (descarte_) {
        descarte_(std::move(linhas));
    } else {
        linhas.clear();
    }
}

json::Array TJsonSincronize::Leitor::loteVazio() {
    return loteVazio_ ? loteVazio_() : json::Array();
}

void TJsonSincronize::Percorrer(Leitor& leitor) const {
    if (tabelas_.empty()) return;
    using Tipo = LeituraAntecipada::Item::Tipo;
    LeituraAntecipada fila;
    std::thread leitura([&] {
        try {
            Enfileirador enfileirador(fila);
            LeituraDeLinhas(linhas_).entregar(enfileirador);
            fila.colocar({Tipo::Fim, 0, {}, {}});
        } catch (const LeituraAntecipada::Cancelada&) {
        } catch (...) {
            try {
                fila.colocar({Tipo::Erro, 0, {}, std::current_exception()});
            } catch (const LeituraAntecipada::Cancelada&) {
            }
        }
        fila.encerrarLeitura();
    });
    leitor.descarte_ = [&fila](json::Array&& linhas) { fila.descartar(std::move(linhas)); };
    leitor.loteVazio_ = [&fila] { return fila.loteVazio(); };
    // However the rows end (all handed over, a failure on either side), the reading stops and
    // its thread is joined before this returns.
    struct Encerrar {
        LeituraAntecipada& fila;
        std::thread& leitura;
        Leitor& leitor;
        ~Encerrar() {
            leitor.descarte_ = nullptr;
            leitor.loteVazio_ = nullptr;
            fila.cancelar();
            leitura.join();
        }
    } encerrar{fila, leitura, leitor};
    for (;;) {
        LeituraAntecipada::Item item = fila.retirar();
        switch (item.tipo) {
            case Tipo::Tabela:
                leitor.tabela(item.indice);
                break;
            case Tipo::Linhas:
                for (LinhaLida& linha : item.linhas)
                    leitor.linha(std::move(linha.registro), linha.mesmosNomes);
                break;
            case Tipo::FimTabela:
                leitor.fimTabela(item.indice);
                break;
            case Tipo::Erro:
                std::rethrow_exception(item.erro);
            case Tipo::Fim:
                return;
        }
    }
}

}  // namespace pdv::startup
