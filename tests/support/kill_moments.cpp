#include "support/kill_moments.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>

#include "support/wait.h"

extern char** environ;

namespace pdv::test {

// The statements the child's connections began, and the one before which it stops (0: none).
struct marcos::Contadores {
    std::atomic<uint64_t> feitas{0};
    std::atomic<uint64_t> pararEm{0};
};

namespace {

// The variable that tells a child its channel and its shared counters, and where they are in it.
constexpr const char* kVariavel = "PDV_MARCOS";
constexpr int kCanalNoFilho = 3;
constexpr int kMemoriaNoFilho = 4;
// SQLite's auto-checkpoint threshold, which the WAL hook takes over.
constexpr int kQuadrosPorCheckpoint = 1000;

// A statement's text for a moment's line: its blanks as one space, its first 60 characters.
std::string resumoDaInstrucao(const char* sql) {
    std::string out;
    for (const char* c = sql; *c && out.size() < 60; ++c) {
        const bool branco = std::isspace(static_cast<unsigned char>(*c)) != 0;
        if (branco && (out.empty() || out.back() == ' ')) continue;
        out += branco ? ' ' : *c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

}  // namespace

// ---- the child's side ---------------------------------------------------------------------------

namespace marcos {
namespace {

int canal = -1;
Contadores* comum = nullptr;
// One mark at a time, and the connections' state.
std::mutex& trava() {
    static std::mutex m;
    return m;
}

struct Conexao {
    bool ganchoPosto = false;
    std::set<std::string> tabelas;  // written by the transaction under way
};
std::map<sqlite3*, Conexao>& conexoes() {
    static std::map<sqlite3*, Conexao> c;
    return c;
}

// Says the mark and waits for the test's word; the test kills this process instead when the
// moment is this one. A test that is gone ends it.
void anunciar(const std::string& nome) {
    std::string linha = nome;
    for (char& c : linha)
        if (c == '\n') c = ' ';
    linha += '\n';
    for (std::size_t feito = 0; feito < linha.size();) {
        const ssize_t n = write(canal, linha.data() + feito, linha.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(3);
        feito += static_cast<std::size_t>(n);
    }
    char palavra = 0;
    for (;;) {
        const ssize_t n = read(canal, &palavra, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) _exit(3);
        return;
    }
}

int aoGravar(void*, sqlite3* db, const char* banco, int quadros) {
    // The hook takes the place of the auto-checkpoint: it checkpoints as that one would.
    if (quadros >= kQuadrosPorCheckpoint) sqlite3_wal_checkpoint(db, banco);
    std::lock_guard lock(trava());
    std::string nome = "commit";
    Conexao& c = conexoes()[db];
    for (const std::string& t : c.tabelas)
        nome += (nome.size() == 6 ? " " : "+") + t;
    c.tabelas.clear();
    anunciar(nome);
    return SQLITE_OK;
}

void aoMudar(void* db, int, const char*, const char* tabela, sqlite3_int64) {
    std::lock_guard lock(trava());
    conexoes()[static_cast<sqlite3*>(db)].tabelas.insert(tabela);
}

void aoDesfazer(void* db) {
    std::lock_guard lock(trava());
    conexoes()[static_cast<sqlite3*>(db)].tabelas.clear();
}

int aoExecutar(unsigned, void*, void* instrucao, void* texto) {
    sqlite3* db = sqlite3_db_handle(static_cast<sqlite3_stmt*>(instrucao));
    std::lock_guard lock(trava());
    Conexao& c = conexoes()[db];
    // SQLite sets its auto-checkpoint as the WAL hook after the connection's extensions ran: the
    // hook is put in its place at the connection's first statement.
    if (!c.ganchoPosto) {
        sqlite3_wal_hook(db, &aoGravar, nullptr);
        c.ganchoPosto = true;
    }
    const uint64_t n = comum->feitas.fetch_add(1) + 1;
    if (n == comum->pararEm.load())
        anunciar(std::string(Mortes::kAntesDeInstrucao) + " " +
                 resumoDaInstrucao(static_cast<const char*>(texto)));
    return 0;
}

int aoAbrir(sqlite3* db, char**, const sqlite3_api_routines*) {
    {
        std::lock_guard lock(trava());
        conexoes()[db] = Conexao{};
    }
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &aoExecutar, nullptr);
    sqlite3_update_hook(db, &aoMudar, db);
    sqlite3_rollback_hook(db, &aoDesfazer, db);
    return SQLITE_OK;
}

}  // namespace

void instalar() {
    const char* dado = std::getenv(kVariavel);
    if (!dado || canal >= 0) return;
    void* memoria = mmap(nullptr, sizeof(Contadores), PROT_READ | PROT_WRITE, MAP_SHARED, kMemoriaNoFilho, 0);
    if (memoria == MAP_FAILED) {
        std::fprintf(stderr, "%s: sem a memória dos marcos\n", kVariavel);
        _exit(3);
    }
    comum = static_cast<Contadores*>(memoria);
    canal = kCanalNoFilho;
    // The function type void(*)(void) stands for any, as SQLite's own header has it.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&aoAbrir));
    // The first mark, so that the statements of the first step can be counted from one.
    std::lock_guard lock(trava());
    anunciar("início");
}

void fim() {
    if (canal < 0) return;
    std::lock_guard lock(trava());
    anunciar("fim");
}

}  // namespace marcos

// ---- the test's side ----------------------------------------------------------------------------

namespace {

// The environment without the marks' variable, and with `extra` when given.
std::vector<std::string> ambiente(const std::string& extra) {
    std::vector<std::string> out;
    const std::string prefixo = std::string(kVariavel) + "=";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefixo.c_str(), prefixo.size()) != 0) out.emplace_back(*e);
    if (!extra.empty()) out.push_back(extra);
    return out;
}

std::vector<char*> ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> out;
    for (std::string& t : textos)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

pid_t iniciar(std::vector<std::string> argv, std::vector<std::string> env,
              const posix_spawn_file_actions_t* acoes) {
    std::vector<char*> args = ponteiros(argv);
    std::vector<char*> vars = ponteiros(env);
    pid_t pid = 0;
    const int erro = posix_spawn(&pid, argv.front().c_str(), acoes, nullptr, args.data(), vars.data());
    if (erro != 0) throw std::runtime_error("não iniciou " + argv.front() + ": " + std::strerror(erro));
    return pid;
}

// A descriptor of the test above those the child is given, closed in any other program it starts.
int acima(int fd) {
    const int out = fcntl(fd, F_DUPFD_CLOEXEC, 200);
    close(fd);
    if (out < 0) throw std::runtime_error(std::string("fcntl: ") + std::strerror(errno));
    return out;
}

}  // namespace

Mortes::Mortes(unsigned semente, Faixas faixas) : faixas_(faixas), gerador_(semente) {}

Mortes::~Mortes() = default;

void Mortes::marca(const std::string& nome) {
    std::lock_guard lock(mutex_);
    decidir(nome);
}

void Mortes::matar(const std::string& momento, const std::string& tipo) {
    momento_ = momento;
    tipo_ = tipo;
    kill(pid_, SIGKILL);
    // Dead before the mark is left: nothing more of it runs.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    morto_ = true;
}

bool Mortes::decidir(const std::string& nome) {
    if (!ativa_ || morto_) return false;
    const std::string rodada = "rodada " + std::to_string(rodada_) +
                               (varredura_ ? std::string(" (varredura): ")
                                           : " (sorteio: marca " + std::to_string(alvo_) + " + " +
                                                 std::to_string(instrucoes_) + " instruções): ");
    const std::string instrucao = std::string(kAntesDeInstrucao) + " ";
    if (nome.rfind(instrucao, 0) == 0) {
        matar(rodada + armada_ + " + " + std::to_string(instrucoes_) + " instruções: morto antes de \"" +
                  nome.substr(instrucao.size()) + "\"",
              kAntesDeInstrucao);
        return false;
    }
    ++marcasVistas_;
    const std::string aqui = "marca " + std::to_string(marcasVistas_) + " \"" + nome + "\"";
    if (nome == "fim") {
        matar(rodada + "morto no fim, na " + aqui, nome);
        varrendo_ = false;
        return false;
    }
    if (tiposMortos_.insert(nome).second) {
        matar(rodada + "morto na " + aqui + ", a primeira desse tipo", nome);
        return false;
    }
    if (!armada_.empty()) {
        matar(rodada + armada_ + " + " + std::to_string(instrucoes_) + " instruções: morto na " + aqui +
                  ", que veio antes",
              nome);
        return false;
    }
    if (marcasVistas_ == alvo_) {
        if (instrucoes_ == 0) {
            matar(rodada + "morto na " + aqui, nome);
            varrendo_ = false;
            return false;
        }
        armada_ = aqui;
        comum_->pararEm = comum_->feitas.load() + static_cast<uint64_t>(instrucoes_);
    }
    return true;
}

Mortes::Fim Mortes::rodar(const std::vector<std::string>& argv) {
    ++rodada_;
    // While the sweep lasts a run dies at its first mark of a new kind, or at the last of the range
    // when none comes; then at the moment drawn.
    int n = std::max(1, faixas_.marcas);
    int k = 0;
    if (!varrendo_) {
        n = std::uniform_int_distribution<int>(1, n)(gerador_);
        // k evenly spread over its order of magnitude (as likely 1 to 10 as 10 to 100): the kill
        // falls early in a long step as often as late in it, and a short step is not overshot
        // every time.
        if (faixas_.instrucoes > 0 && std::uniform_int_distribution<int>(0, 2)(gerador_) != 0) {
            const double u = std::uniform_real_distribution<double>(0, 1)(gerador_);
            k = std::clamp(static_cast<int>(std::pow(faixas_.instrucoes + 1.0, u)), 1, faixas_.instrucoes);
        }
    }

    int par[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    const int canal = par[0];
    const int canalDoFilho = acima(par[1]);
    const int memoria = memfd_create("pdv-marcos", MFD_CLOEXEC);
    if (memoria < 0 || ftruncate(memoria, sizeof(marcos::Contadores)) != 0)
        throw std::runtime_error(std::string("memfd: ") + std::strerror(errno));
    void* mapa = mmap(nullptr, sizeof(marcos::Contadores), PROT_READ | PROT_WRITE, MAP_SHARED, memoria, 0);
    if (mapa == MAP_FAILED) throw std::runtime_error(std::string("mmap: ") + std::strerror(errno));
    marcos::Contadores* comum = new (mapa) marcos::Contadores{};
    const int memoriaDoFilho = acima(memoria);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canalDoFilho, kCanalNoFilho);
    posix_spawn_file_actions_adddup2(&acoes, memoriaDoFilho, kMemoriaNoFilho);
    const std::string variavel =
        std::string(kVariavel) + "=" + std::to_string(kCanalNoFilho) + "," + std::to_string(kMemoriaNoFilho);
    pid_t pid = -1;
    try {
        pid = iniciar(argv, ambiente(variavel), &acoes);
    } catch (...) {
        posix_spawn_file_actions_destroy(&acoes);
        close(canal);
        close(canalDoFilho);
        close(memoriaDoFilho);
        munmap(mapa, sizeof(marcos::Contadores));
        throw;
    }
    posix_spawn_file_actions_destroy(&acoes);
    close(canalDoFilho);
    close(memoriaDoFilho);
    {
        std::lock_guard lock(mutex_);
        ativa_ = true;
        varredura_ = varrendo_;
        morto_ = false;
        pid_ = pid;
        marcasVistas_ = 0;
        alvo_ = n;
        instrucoes_ = k;
        armada_.clear();
        momento_.clear();
        tipo_.clear();
        comum_ = comum;
    }

    // The child's marks, each answered at once unless it is the moment; its silence for the
    // wait's limit is a failure.
    Fim fim;
    std::string lido;
    const int limite = static_cast<int>(escalaTempo(kEsperaPadrao).count());
    for (;;) {
        pollfd p{canal, POLLIN, 0};
        const int r = poll(&p, 1, limite);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            std::lock_guard lock(mutex_);
            if (!morto_)
                matar("rodada " + std::to_string(rodada_) + ": calado por " + std::to_string(limite) + " ms",
                      {});
            fim.calado = true;
            break;
        }
        char bloco[512];
        const ssize_t got = read(canal, bloco, sizeof bloco);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child is gone
        lido.append(bloco, static_cast<std::size_t>(got));
        for (std::size_t quebra; (quebra = lido.find('\n')) != std::string::npos;) {
            const std::string linha = lido.substr(0, quebra);
            lido.erase(0, quebra + 1);
            bool segue = false;
            {
                std::lock_guard lock(mutex_);
                segue = decidir(linha);
            }
            if (segue) (void)send(canal, "+", 1, MSG_NOSIGNAL);
        }
    }
    close(canal);
    int estado = 0;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex_);
        ativa_ = false;
        comum_ = nullptr;
        fim.morto = morto_;
        fim.momento = morto_ ? momento_ : "rodada " + std::to_string(rodada_) + ": terminou sozinho";
        fim.tipo = morto_ ? tipo_ : std::string();
        if (!fim.tipo.empty()) ++mortesPorTipo_[fim.tipo];
    }
    munmap(mapa, sizeof(marcos::Contadores));
    if (!fim.morto) fim.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    momentos_.push_back(fim.momento);
    std::printf("%s\n", fim.momento.c_str());
    std::fflush(stdout);
    return fim;
}

std::set<std::string> Mortes::tabelasMortas() const {
    std::set<std::string> out;
    const std::string commit = "commit ";
    for (const auto& [tipo, vezes] : mortesPorTipo_) {
        if (tipo.rfind(commit, 0) != 0) continue;
        for (std::size_t de = commit.size(), ate; de <= tipo.size(); de = ate + 1) {
            ate = std::min(tipo.find('+', de), tipo.size());
            out.insert(tipo.substr(de, ate - de));
        }
    }
    return out;
}

int Mortes::mortesNoMeio() const {
    int n = 0;
    for (const auto& [tipo, vezes] : mortesPorTipo_)
        if (tipo != "início" && tipo != "fim") n += vezes;
    return n;
}

std::string Mortes::faltasNoAlcance(const std::vector<std::string>& tabelas,
                                    const std::vector<std::string>& tipos) const {
    std::string out;
    const std::set<std::string> mortas = tabelasMortas();
    for (const std::string& t : tabelas)
        if (!mortas.count(t)) out += "nenhuma morte num commit de " + t + "\n";
    for (const std::string& t : tipos)
        if (!mortesPorTipo_.count(t)) out += "nenhuma morte na marca \"" + t + "\"\n";
    // More than half the runs. Where the child's own steps are marked, a run dies at "início" only
    // when it draws the first mark and no statement (one time in three times the range's marks),
    // and at "fim" only when the work left is shorter than its draw: the kill tests' runs die
    // inside the work about seven times in ten, and over a test's runs (a hundred, or a dozen
    // mostly of the sweep) no seed's draws come near half. A child whose connections went unmarked
    // dies at its ends but for the servers' marks, which alone may keep it over half: the kinds
    // above catch it then.
    if (2 * mortesNoMeio() <= rodada_)
        out += "só " + std::to_string(mortesNoMeio()) + " de " + std::to_string(rodada_) +
               " rodadas mortas entre \"início\" e \"fim\"\n";
    return out;
}

int Mortes::rodarSemMortes(const std::vector<std::string>& argv, int vezes) {
    const pid_t pid = iniciar(argv, ambiente({}), nullptr);
    int estado = 0;
    const bool acabou =
        waitUntil([&] { return waitpid(pid, &estado, WNOHANG) == pid; }, kEsperaPadrao * vezes);
    if (!acabou) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

std::string nomeDoPedido(const std::string& servidor, const std::string& metodo, const std::string& caminho) {
    std::string out = servidor + " " + metodo + " ";
    for (std::size_t i = 0; i < caminho.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(caminho[i]))) {
            if (out.back() != '#') out += '#';
            continue;
        }
        out += caminho[i];
    }
    return out;
}

}  // namespace pdv::test
