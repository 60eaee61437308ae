#include "startup/database/estrutura.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/ascii.h"
#include "startup/base/rotinas.h"
#include "startup/base/udm.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

namespace db = platform::db;

namespace {

using platform::text::trimBlanks;

// The product indexes the terminal keeps, in the order they are checked.
struct IndiceProduto {
    const char* nome;    // lower case
    const char* tabela;  // the table it is built on
    const char* sql;
    const char* colunas;  // the columns it needs, separated by ","; null: checked by the table alone
};

constexpr IndiceProduto kIndicesProdutos[] = {
    {"idx_produtosestoque", "produtos_estoque",
     R"(CREATE INDEX "idx_produtosestoque" ON "produtos_estoque" (   "produto_empresa_id", "produto_armazenamento_id" );)",
     nullptr},
    {"idx_produtos_produto_id", "produtos_empresa",
     R"(CREATE INDEX "idx_produtos_produto_id" ON "produtos_empresa" (  "produto_id" );)", nullptr},
    {"idx_produtos_ids", "produtos",
     R"(CREATE INDEX "idx_produtos_ids" ON "produtos" (    "id",  "gtin",  "gtin_interno",  "gtin_grade"  );)",
     nullptr},
    {"idx_produtos_id", "produtos_empresa",
     R"(CREATE INDEX "idx_produtos_id" ON "produtos_empresa" (     "id"  );)", nullptr},
    // Downloaded changes update these two tables by id; without an index every changed row
    // would scan the whole table.
    {"idx_produtos_estoque_id", "produtos_estoque",
     R"(CREATE INDEX "idx_produtos_estoque_id" ON "produtos_estoque" ("id");)", nullptr},
    {"idx_produtos_preco_venda_id", "produtos_preco_venda",
     R"(CREATE INDEX "idx_produtos_preco_venda_id" ON "produtos_preco_venda" ("id");)", nullptr},
    // Adding an item looks a typed code up among the barcodes and variants first, then the
    // variant's stock, NCM and newest campaign, and sums what the draft already holds of the
    // product.
    {"idx_produtos_gtin", "produtos", R"(CREATE INDEX "idx_produtos_gtin" ON "produtos" ("gtin");)", "gtin"},
    {"idx_produtos_gtin_interno", "produtos",
     R"(CREATE INDEX "idx_produtos_gtin_interno" ON "produtos" ("gtin_interno");)", "gtin_interno"},
    {"idx_produtos_gtin_grade", "produtos",
     R"(CREATE INDEX "idx_produtos_gtin_grade" ON "produtos" ("gtin_grade");)", "gtin_grade"},
    {"idx_produtos_gradeamento_id", "produtos",
     R"(CREATE INDEX "idx_produtos_gradeamento_id" ON "produtos" ("gradeamento_id");)", "gradeamento_id"},
    {"idx_produtos_estoque_grade_estoque", "produtos_estoque_grade",
     R"(CREATE INDEX "idx_produtos_estoque_grade_estoque" ON "produtos_estoque_grade" ("produto_estoque_id", "produto_gradeamento_id");)",
     "produto_estoque_id,produto_gradeamento_id"},
    {"idx_lista_ncm_ncm", "lista_ncm", R"(CREATE INDEX "idx_lista_ncm_ncm" ON "lista_ncm" ("ncm");)", "ncm"},
    {"idx_promocao_itens_produto", "promocao_itens",
     R"(CREATE INDEX "idx_promocao_itens_produto" ON "promocao_itens" ("produto_id", "id");)",
     "produto_id,id"},
    {"idx_venda_itens_venda", "venda_itens",
     R"(CREATE INDEX "idx_venda_itens_venda" ON "venda_itens" ("hibrido_venda_id", "produto_id");)",
     "hibrido_venda_id,produto_id"},
};

// The product search's index and its triggers, exactly as sqlite_master keeps them: anything else
// under these names is dropped and made again. The index keeps only which rows hold a trigram
// (detail=none): a quarter of the time to build, and a LIKE tests the text of the rows it gives.
constexpr const char* kCriarBuscaProdutos =
    "CREATE VIRTUAL TABLE \"produtos_busca\" USING fts5(descricao, gtin, referencia,"
    " content='produtos', content_rowid='rowid', tokenize='trigram', detail=none, columnsize=0)";

// While the index is being filled, the rows of produtos up to this rowid are in it, the others not
// yet: the triggers follow only the rows it holds.
constexpr const char* kTabelaCargaBusca = "produtos_busca_carga";
constexpr const char* kCriarCargaBusca = "CREATE TABLE \"produtos_busca_carga\" (ate INTEGER NOT NULL)";
#define PDV_ATE_CARGA "(SELECT ate FROM \"produtos_busca_carga\")"

struct GatilhoBusca {
    const char* nome;
    const char* pronto;   // once the index holds every row
    const char* emCarga;  // while it is being filled
};
// The external-content index must be told the old text of a row to forget it: a trigger that
// missed a change would leave it out of step, so every change of the three columns goes through
// it; an update that leaves them as they were leaves the index alone.
#define PDV_MUDOU_TEXTO                                                    \
    " WHEN old.descricao IS NOT new.descricao OR old.gtin IS NOT new.gtin" \
    " OR old.referencia IS NOT new.referencia"
constexpr GatilhoBusca kGatilhosBusca[] = {
    {"produtos_busca_ai",
     "CREATE TRIGGER \"produtos_busca_ai\" AFTER INSERT ON \"produtos\" BEGIN"
     " INSERT INTO \"produtos_busca\"(rowid, descricao, gtin, referencia)"
     " VALUES (new.rowid, new.descricao, new.gtin, new.referencia); END",
     "CREATE TRIGGER \"produtos_busca_ai\" AFTER INSERT ON \"produtos\""
     " WHEN new.rowid <= " PDV_ATE_CARGA " BEGIN"
     " INSERT INTO \"produtos_busca\"(rowid, descricao, gtin, referencia)"
     " VALUES (new.rowid, new.descricao, new.gtin, new.referencia); END"},
    {"produtos_busca_ad",
     "CREATE TRIGGER \"produtos_busca_ad\" AFTER DELETE ON \"produtos\" BEGIN"
     " INSERT INTO \"produtos_busca\"(\"produtos_busca\", rowid, descricao, gtin, referencia)"
     " VALUES ('delete', old.rowid, old.descricao, old.gtin, old.referencia); END",
     "CREATE TRIGGER \"produtos_busca_ad\" AFTER DELETE ON \"produtos\""
     " WHEN old.rowid <= " PDV_ATE_CARGA " BEGIN"
     " INSERT INTO \"produtos_busca\"(\"produtos_busca\", rowid, descricao, gtin, referencia)"
     " VALUES ('delete', old.rowid, old.descricao, old.gtin, old.referencia); END"},
    {"produtos_busca_au",
     "CREATE TRIGGER \"produtos_busca_au\" AFTER UPDATE OF descricao, gtin, referencia ON "
     "\"produtos\"" PDV_MUDOU_TEXTO " BEGIN"
     " INSERT INTO \"produtos_busca\"(\"produtos_busca\", rowid, descricao, gtin, referencia)"
     " VALUES ('delete', old.rowid, old.descricao, old.gtin, old.referencia);"
     " INSERT INTO \"produtos_busca\"(rowid, descricao, gtin, referencia)"
     " VALUES (new.rowid, new.descricao, new.gtin, new.referencia); END",
     "CREATE TRIGGER \"produtos_busca_au\" AFTER UPDATE OF descricao, gtin, referencia ON "
     "\"produtos\"" PDV_MUDOU_TEXTO " BEGIN"
     " INSERT INTO \"produtos_busca\"(\"produtos_busca\", rowid, descricao, gtin, referencia)"
     " SELECT 'delete', old.rowid, old.descricao, old.gtin, old.referencia"
     " WHERE old.rowid <= " PDV_ATE_CARGA ";"
     " INSERT INTO \"produtos_busca\"(rowid, descricao, gtin, referencia)"
     " SELECT new.rowid, new.descricao, new.gtin, new.referencia"
     " WHERE new.rowid <= " PDV_ATE_CARGA "; END"},
};
#undef PDV_MUDOU_TEXTO
#undef PDV_ATE_CARGA

// The product search lists variants by description: with no pattern the trigram index can narrow,
// it reads them in this index's order and stops at its limit. Made by the first step of filling the
// trigram index, over the rows there, rather than row by row through a first import.
constexpr const char* kIndiceDescricao =
    "CREATE INDEX \"idx_produtos_descricao\" ON \"produtos\" (\"descricao\" COLLATE NOCASE, \"id\","
    " \"gradeamento_id\")";

// The text sqlite_master keeps for an object of that type and name ("" when there is none).
std::string sqlDoObjeto(const char* tipo, const char* nome) {
    db::Query q(banco());
    q.setSql("select sql from sqlite_master where type = ? and name = ?");
    q.bind(1, std::string(tipo));
    q.bind(2, std::string(nome));
    q.open();
    return q.eof() ? std::string() : q.field(0).asString();
}

constexpr const char* kListarIndicesObsoletos =
    "select name from sqlite_master where type = 'index'"
    " and lower(name) in ('idx_produtos_empresa', 'idx_produtos_estoque')";

// Tables whose fixed columns are checked at every verification, in this order.
constexpr const char* kTabelasAjustadas[] = {
    "venda_itens",
    "vendas",
    "produtos",
    "quv_pdv",
    "financeiro",
    "financeiro_caixa",
    "financeiro_caixa_venda",
    "parametros_certificado",
    "financeiro_baixa_itens",
    "financeiro_liquidacao",
    "financeiro_baixa",
};

// Whether the table has every column of the list ("a,b").
bool colunasExistem(const char* tabela, std::string_view colunas) {
    db::Query q(banco());
    q.setSql("select 1 from pragma_table_info(:tabela) where lower(name) = lower(:coluna)");
    while (!colunas.empty()) {
        const std::size_t virgula = colunas.find(',');
        q.close();
        q.bind("tabela", std::string(tabela));
        q.bind("coluna", std::string(colunas.substr(0, virgula)));
        q.open();
        if (q.eof()) return false;
        colunas = virgula == std::string_view::npos ? std::string_view() : colunas.substr(virgula + 1);
    }
    return true;
}

bool indiceExiste(const std::string& nomeMinusculo) {
    db::Query q(banco());
    q.setSql("select 1 from sqlite_master where type = 'index' and lower(name) = :nome");
    q.bind("nome", nomeMinusculo);
    q.open();
    return !q.eof();
}

// A name from outside as it may go into a log line: control characters become "?".
std::string paraLog(std::string_view nome) {
    std::string out;
    for (char c : nome.substr(0, 200))
        out += static_cast<unsigned char>(c) < ' ' || c == '\x7f' ? '?' : c;
    return out;
}

void juntarRecusados(StructureResult& r, const TConexao::SchemaResult& parcial) {
    for (const auto& nome : parcial.recusados)
        r.recusados.push_back(nome == parcial.tabela ? nome : parcial.tabela + "." + nome);
}

}  // namespace

namespace {

void executarSql(const std::string& sql) {
    db::Query q(banco());
    q.setSql(sql);
    q.execSql();
}

bool gatilhosSao(const char* GatilhoBusca::*forma) {
    for (const GatilhoBusca& g : kGatilhosBusca)
        if (sqlDoObjeto("trigger", g.nome) != g.*forma) return false;
    return true;
}

int64_t inteiro(const std::string& sql, int64_t valor = 0) {
    db::Query q(banco());
    q.setSql(sql);
    q.open();
    return q.eof() || q.field(0).isNull() ? valor : q.field(0).asInteger();
}

}  // namespace

bool IndiceBuscaProdutosPronto() {
    return sqlDoObjeto("table", kTabelaBuscaProdutos) == kCriarBuscaProdutos &&
           sqlDoObjeto("index", "idx_produtos_descricao") == kIndiceDescricao &&
           sqlDoObjeto("table", kTabelaCargaBusca).empty() && gatilhosSao(&GatilhoBusca::pronto);
}

bool IndiceBuscaProdutosEmCarga() {
    return sqlDoObjeto("table", kTabelaBuscaProdutos) == kCriarBuscaProdutos &&
           sqlDoObjeto("table", kTabelaCargaBusca) == kCriarCargaBusca && gatilhosSao(&GatilhoBusca::emCarga);
}

void RemoverIndiceBuscaProdutos() {
    db::Transaction tx(banco());
    for (const GatilhoBusca& g : kGatilhosBusca)
        executarSql(std::string("drop trigger if exists \"") + g.nome + "\"");
    executarSql(std::string("drop table if exists \"") + kTabelaBuscaProdutos + "\"");
    executarSql(std::string("drop table if exists \"") + kTabelaCargaBusca + "\"");
    executarSql("drop index if exists \"idx_produtos_descricao\"");
    tx.commit();
}

void IniciarIndiceBuscaProdutos() {
    db::Transaction tx(banco());
    RemoverIndiceBuscaProdutos();
    executarSql(kCriarBuscaProdutos);
    executarSql(kCriarCargaBusca);
    executarSql("INSERT INTO \"produtos_busca_carga\" (ate) VALUES (0)");
    for (const GatilhoBusca& g : kGatilhosBusca)
        executarSql(g.emCarga);
    tx.commit();
}

bool AvancarIndiceBuscaProdutos(int64_t linhas) {
    if (!IndiceBuscaProdutosEmCarga()) return IndiceBuscaProdutosPronto();
    db::Transaction tx(banco());
    // The description index comes first: the search reads in its order while the trigram index
    // fills, and without it a search with few matches would read the whole table.
    if (sqlDoObjeto("index", "idx_produtos_descricao") != kIndiceDescricao) {
        executarSql("drop index if exists \"idx_produtos_descricao\"");
        executarSql(kIndiceDescricao);
    }
    const int64_t ate = inteiro("select ate from \"produtos_busca_carga\"");
    // The last rowid of the next slice (rowids have gaps; the slice is counted in rows).
    const int64_t fim = inteiro("select max(rowid) from (select rowid from \"produtos\" where rowid > " +
                                    std::to_string(ate) + " order by rowid limit " +
                                    std::to_string(std::max<int64_t>(linhas, 1)) + ")",
                                ate);
    if (fim > ate) {
        db::Query q(banco());
        q.setSql(
            "insert into \"produtos_busca\" (rowid, descricao, gtin, referencia)"
            " select rowid, descricao, gtin, referencia from \"produtos\" where rowid > ? and rowid <= ?");
        q.bind(1, ate);
        q.bind(2, fim);
        q.execSql();
        db::Query u(banco());
        u.setSql("update \"produtos_busca_carga\" set ate = ?");
        u.bind(1, fim);
        u.execSql();
    }
    // Every row is in: the triggers follow every row from now on and the description index comes.
    const bool completo =
        inteiro("select exists (select 1 from \"produtos\" where rowid > " + std::to_string(fim) + ")") == 0;
    if (completo) {
        for (const GatilhoBusca& g : kGatilhosBusca) {
            executarSql(std::string("drop trigger \"") + g.nome + "\"");
            executarSql(g.pronto);
        }
        executarSql(std::string("drop table \"") + kTabelaCargaBusca + "\"");
    }
    tx.commit();
    return completo;
}

void CriarIndiceBuscaProdutos() {
    if (!VerificarTabela("produtos") ||
        !colunasExistem("produtos", "descricao,gtin,referencia,id,gradeamento_id") ||
        IndiceBuscaProdutosPronto() || IndiceBuscaProdutosEmCarga())
        return;
    db::Transaction tx(banco());
    IniciarIndiceBuscaProdutos();
    // A shop of one slice is done at once; a bigger one is filled by ContinuarIndiceBuscaProdutos.
    AvancarIndiceBuscaProdutos(kLinhasPorEtapaBusca);
    tx.commit();
}

bool ContinuarIndiceBuscaProdutos(const std::function<bool()>& parar,
                                  const std::function<void(std::chrono::milliseconds)>& pausar,
                                  int64_t linhasPorEtapa) {
    for (;;) {
        if (parar && parar()) return false;
        if (!IndiceBuscaProdutosEmCarga()) return IndiceBuscaProdutosPronto();
        if (AvancarIndiceBuscaProdutos(linhasPorEtapa)) return true;
        // The sale's own writes find the database free between two slices.
        if (pausar) pausar(kPausaEntreEtapasBusca);
    }
}

bool VerificarTabela(std::string_view tabela) {
    db::Query q(banco());
    q.setSql("select 1 from sqlite_master where type = 'table' and lower(name) = lower(:tabela)");
    q.bind("tabela", std::string(trimBlanks(tabela)));
    q.open();
    return !q.eof();
}

StructureResult AplicarEstrutura(const json::Array& itens,
                                 const std::function<bool(const std::string&)>& existe) {
    StructureResult r;
    TConexao conexao;
    static const json::Array semColunas;
    for (const json::Value& item : itens) {
        std::string tabela;
        const json::Value* ddl = nullptr;
        if (item.isObject()) {
            if (const json::Value* nome = item.asObject().find("item")) tabela = trimBlanks(nome->asString());
            ddl = item.asObject().find("ddl");
        }
        if (!TConexao::isPlainIdentifier(tabela)) {
            GravarLog(" AplicarEstrutura : nome de tabela recusado: " + paraLog(tabela));
            r.recusados.push_back(tabela);
            continue;
        }
        const json::Array& colunas = ddl && ddl->isArray() ? ddl->asArray() : semColunas;
        try {
            if (existe ? existe(tabela) : VerificarTabela(tabela)) {
                auto parcial = conexao.AlterarTabela(tabela, colunas);
                if (!parcial.colunas.empty()) r.alteradas.push_back(parcial.tabela);
                juntarRecusados(r, parcial);
            } else {
                auto parcial = conexao.CriarTabela(tabela, colunas);
                if (parcial.criada) r.criadas.push_back(parcial.tabela);
                juntarRecusados(r, parcial);
            }
        } catch (const TConexao::SchemaError& e) {
            r.ok = false;
            r.erro = e.what();
            r.sql = e.sql();
            return r;
        } catch (const std::exception& e) {
            r.ok = false;
            r.erro = e.what();
            return r;
        }
    }
    return r;
}

StructureChecker::StructureChecker(Origem origem, Relatar relatar, BaixarEstrutura baixarEstrutura,
                                   BaixarTabela baixarTabela)
    : origem_(origem),
      relatar_(std::move(relatar)),
      baixarEstrutura_(std::move(baixarEstrutura)),
      baixarTabela_(std::move(baixarTabela)) {}

void StructureChecker::relatar(const std::string& texto, const std::string& tipo) {
    if (relatar_) relatar_(texto, tipo);
}

void StructureChecker::executar(const std::string& sql) {
    ultimoSql_ = sql;
    db::Query q(banco());
    q.setSql(sql);
    q.execSql();
}

void StructureChecker::pausar() {
    if (pausa_.count() > 0) std::this_thread::sleep_for(pausa_);
}

bool StructureChecker::VerificarEstrutura() {
    falhou_ = false;

    const std::string separador = origem_ == Origem::Dados ? " " : " : ";
    try {
        relatar("Buscando Estrutura de tabelas");
        if (!baixarEstrutura_) throw std::logic_error("download da estrutura não definido");
        const Resposta resposta = baixarEstrutura_();
        relatar("Download Estrutura Concluido");
        if (!isSuccessStatus(resposta)) {
            relatar("Erro Estrutura tabela:" + resposta.texto, "erro");
            falhou_ = true;
            return false;
        }

        const json::Array itens = json::parseArray(resposta.texto);
        resultado_ = AplicarEstrutura(
            itens, [this](const std::string& tabela) { return ValidarTabela(tabela, false); });
        for (const auto& nome : resultado_.recusados)
            relatar("Nome recusado na estrutura: " + nome, "normal");
        if (!resultado_.ok) {
            relatar(resultado_.erro + separador + (resultado_.sql.empty() ? ultimoSql_ : resultado_.sql),
                    "erro");
            falhou_ = true;
            return false;
        }

        {
            TConexao conexao;
            for (const char* tabela : kTabelasAjustadas)
                conexao.AjustarColunas(tabela);
        }

        if (VerificarTabela("lista_ncm")) executar(kDeleteOldNcmList);

        if (!falhou_) {
            VerificarIndicesProdutos();
            if (!falhou_) verificada_ = true;
        }
    } catch (const TConexao::SchemaError& e) {
        relatar(e.what() + separador + e.sql(), "erro");
        falhou_ = true;
    } catch (const std::exception& e) {
        relatar(e.what() + separador + ultimoSql_, "erro");
        falhou_ = true;
    }
    return !falhou_;
}

bool StructureChecker::VerificarIndicesProdutos() {
    try {
        relatar("Checando Indice Produtos...");
        db::Transaction tx(banco());
        std::vector<std::string> obsoletos;
        {
            ultimoSql_ = kListarIndicesObsoletos;
            db::Query q(banco());
            q.setSql(kListarIndicesObsoletos);
            for (q.open(); !q.eof(); q.next())
                obsoletos.push_back(q.field(0).asString());
        }
        for (const auto& nome : obsoletos) {
            // The name matched one of two fixed names, so it is quoted as it stands.
            const std::string_view limpo = trimBlanks(nome);
            if (!limpo.empty()) executar("drop index '" + std::string(limpo) + "'");
        }
        for (const IndiceProduto& indice : kIndicesProdutos) {
            // An index on a table (or columns) that is not there yet waits for a later verification.
            if (!indiceExiste(indice.nome) && VerificarTabela(indice.tabela) &&
                (!indice.colunas || colunasExistem(indice.tabela, indice.colunas))) {
                executar(indice.sql);
            }
        }
        // The search's index, once produtos has the columns it reads.
        ultimoSql_ = kCriarBuscaProdutos;
        CriarIndiceBuscaProdutos();
        tx.commit();
        relatar("Indice Produtos Verificados...");
        return true;
    } catch (const std::exception& e) {
        relatar(e.what() + std::string(" : ") + ultimoSql_, "erro");
        falhou_ = true;
        return false;
    }
}

bool StructureChecker::ValidarTabela(const std::string& tabela, bool baixar) {
    try {
        relatar("Validando tabela: " + tabela);
        bool existe = VerificarTabela(tabela);
        if (!existe && baixar && baixarTabela_) existe = BaixarEstruturaTabela(tabela);
        relatar(origem_ == Origem::Dados ? std::string("tabela Validada...")
                                         : "tabela " + tabela + " Validada...");
        return existe;
    } catch (const std::exception&) {
        relatar("Falha: Get Lista Tabela SqLite", "erro");
        falhou_ = true;
        return false;
    }
}

bool StructureChecker::BaixarEstruturaTabela(const std::string& tabela) {
    std::string sqlFalho;
    std::string mensagem;
    try {
        relatar("Buscando Single DDL");
        if (!baixarTabela_) throw std::logic_error("download da tabela não definido");
        const Resposta resposta = baixarTabela_(tabela);
        relatar("Processando DDL");
        pausar();
        if (!isSuccessStatus(resposta)) return false;
        const json::Array colunas = json::parseArray(resposta.texto);
        TConexao conexao;
        const auto parcial = conexao.CriarTabela(tabela, colunas);
        for (const auto& nome : parcial.recusados)
            relatar("Nome recusado na estrutura: " +
                        (nome == parcial.tabela ? nome : parcial.tabela + "." + nome),
                    "normal");
        return VerificarTabela(tabela);
    } catch (const TConexao::SchemaError& e) {
        mensagem = e.what();
        sqlFalho = e.sql();
    } catch (const std::exception& e) {
        mensagem = e.what();
        sqlFalho = ultimoSql_;
    }
    relatar("Criar Tabela " + tabela + " " + mensagem, "erro");
    relatar("empresa: " + sqlFalho, "erro");
    falhou_ = true;
    return false;
}

}  // namespace pdv::startup
