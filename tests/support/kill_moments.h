// The kill tests' one way of choosing when to kill their child: at moments the child announces, so
// that a seed gives the same kills on any machine, at any load.
//
// The child (a program of the test's own) calls marcos::instalar() before it opens its database.
// From then on it stops at every mark and waits for the test's word:
//  - at its start ("início");
//  - after each commit of any of its SQLite connections, "commit" and the tables the transaction
//    wrote ("commit sincronizacao+vendas"): SQLite's WAL hook, which takes the place of the
//    connection's auto-checkpoint (done in the hook as SQLite would);
//  - at marcos::fim(), before it ends ("fim").
// The servers the test runs in its own process (the sample back office, the fake authority)
// announce their steps through Mortes::marca, from a hook that runs once a request changed what
// they keep and before the reply goes out: the child then waits for the reply, sent and not yet
// answered. Every change to what the child or a server keeps is one mark, so a kill right at a
// mark leaves exactly the state after it.
//
// Each run of the child (Mortes::rodar) dies at the first mark of a kind (its name) no earlier run
// died at. The first runs sweep: each dies there, so each goes on from the last one's new kind to
// the next, and every kind of step boundary within reach is hit for certain; the sweep ends with
// the first run that meets no new kind before the last mark of the range (or "fim"), and dies
// there. Every later run dies at a new kind or after its n-th mark plus k SQL statements, whichever
// comes first: the child stops before the k-th statement its connections begin after that mark
// (inside a transaction or between two), or at the next mark when that comes first; n and k are
// drawn from the seed. A statement is the delay's unit, not a time, so the kill lands in the same
// place on a quick machine and on a loaded one. A run that gets to "fim" first dies there.
//
// The child is killed only while it waits: in a mark or before a statement of its own, or for the
// reply of a server whose hook is the moment (the server goes on once the child is dead). Nothing
// it sent is then half on its way, so the state it leaves, and so the next run, depends only on
// the moments. Each run prints its moment ("rodada 3 (...): morto na marca 5 ..."); the same seed
// prints the same lines.
//
// Each run's kill is also reported by the kind of mark it fell at, so that a test can show its kills
// reached into the child's work (Mortes::faltasNoAlcance): a child whose marks came on too late, or
// whose connections went unmarked, would still die every run, only at its ends.
//
// The child must run its steps on one thread (marks of two threads would come in either order).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pdv::test {

// The child's side.
namespace marcos {

// Turns the marks on when the test started this process with them (it says so in the
// environment); otherwise nothing, and the program runs free. Call before any database connection
// opens.
void instalar();
// The last mark, before the program ends; it returns when the test lets the program end.
void fim();

// What the test and its child share besides their channel (kill_moments.cpp).
struct Contadores;

}  // namespace marcos

// The test's side.
class Mortes {
  public:
    struct Faixas {
        int marcas = 1;      // n is drawn from 1..marcas; a run of the sweep dies at the last
        int instrucoes = 0;  // k from 0..instrucoes: 0 one time in three, else as likely 1-10 as 10-100
    };
    struct Fim {
        bool morto = false;   // killed (else it ended by itself)
        int status = -1;      // the exit status when it ended by itself
        bool calado = false;  // it said nothing for the wait's limit: killed, and a failure
        std::string momento;  // where it died, as printed
        // The kind of mark it died at ("commit vendas+venda_itens", "fim"), kAntesDeInstrucao when
        // it died before a statement; empty when it was not killed at a moment.
        std::string tipo;
    };
    static constexpr const char* kAntesDeInstrucao = "instrução";

    Mortes(unsigned semente, Faixas faixas);
    ~Mortes();
    Mortes(const Mortes&) = delete;
    Mortes& operator=(const Mortes&) = delete;

    // A step of a server of the test, as a mark of the running child (from any thread; nothing
    // when no run is under way). May kill the child before it returns.
    void marca(const std::string& nome);

    // Runs the program (argv[0] its path) with marks and kills it at this run's moment; returns
    // once it is dead (or ended by itself) and reaped.
    Fim rodar(const std::vector<std::string>& argv);
    // Runs the program without marks and waits, up to the wait's limit (wait.h) times `vezes`, for
    // it to end by itself; its exit status, or -1 when it was killed for taking longer.
    static int rodarSemMortes(const std::vector<std::string>& argv, int vezes = 3);

    int rodadas() const { return rodada_; }
    // The moments printed so far, one a run.
    const std::vector<std::string>& momentos() const { return momentos_; }
    // How many runs died at each kind of mark (Fim::tipo).
    const std::map<std::string, int>& mortesPorTipo() const { return mortesPorTipo_; }
    // The tables of the commits the runs died at.
    std::set<std::string> tabelasMortas() const;
    // The runs that died inside the child's work: after its "início" and before its "fim", at
    // another mark or before a statement.
    int mortesNoMeio() const;
    // Whether the runs so far reached into the child's work: every one of `tabelas` written by a
    // commit some run died at, every one of `tipos` (a server's marks) died at, and most runs dead
    // inside the work. Empty when they did; else what they missed, one line each.
    std::string faltasNoAlcance(const std::vector<std::string>& tabelas,
                                const std::vector<std::string>& tipos) const;

  private:
    // Takes the mark; true when the child goes on. Called with mutex_ held.
    bool decidir(const std::string& nome);
    void matar(const std::string& momento, const std::string& tipo);

    Faixas faixas_;
    std::mt19937 gerador_;
    std::set<std::string> tiposMortos_;
    std::vector<std::string> momentos_;
    std::map<std::string, int> mortesPorTipo_;
    int rodada_ = 0;

    std::mutex mutex_;
    bool ativa_ = false;
    bool varrendo_ = true;   // the sweep goes on
    bool varredura_ = true;  // this run is of the sweep
    bool morto_ = false;
    pid_t pid_ = -1;
    int marcasVistas_ = 0;
    int alvo_ = 0;        // n
    int instrucoes_ = 0;  // k
    std::string armada_;  // the mark n was, once the k statements after it are counted
    std::string momento_;
    std::string tipo_;
    marcos::Contadores* comum_ = nullptr;
};

// The name of a request for a mark: its method and path, every run of digits as "#", so that
// requests of one kind share the name ("retaguarda PUT /finance/cashier/#/close").
std::string nomeDoPedido(const std::string& servidor, const std::string& metodo, const std::string& caminho);

}  // namespace pdv::test
