// Stored rows resolved with a hold, on a real SQLite file: two resolutions at once, each on its own
// thread and connection, resolve each row once; a row that cannot be read or resolved is reported
// and kept, and the others go on.
#include "startup/base/held_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/db/query.h"
#include "startup/base/worker_thread.h"
#include "startup/database/tabelas_terminal.h"
#include "support/db_values.h"
#include "support/temp_home.h"

namespace {

namespace db = pdv::platform::db;
namespace startup = pdv::startup;
using startup::banco;

struct Linha {
    int64_t id = 0;
    std::string texto;
};

// A stored-row table's statements, as the pending notes and closings have them.
std::vector<int64_t> ids() {
    return startup::storedRowIds("pendente");
}

std::optional<Linha> ler(int64_t id) {
    db::Query q(banco());
    q.setSql("select texto from pendente where id = ?");
    q.bind(1, id);
    q.open();
    std::optional<Linha> l;
    if (!q.eof()) l = Linha{id, q.field(0).asString()};
    q.close();
    if (l && l->texto == "ilegível") throw std::runtime_error("linha ilegível");
    return l;
}

bool retirar(int64_t id) {
    db::Query q(banco());
    q.setSql("delete from pendente where id = ?");
    q.bind(1, id);
    return q.execSql() == 1;
}

class HeldRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startup::DataModuleCreate();
        db::Query q(banco());
        q.setSql("create table pendente (id integer primary key autoincrement, texto text)");
        q.execSql();
    }
    void TearDown() override { startup::Tdm::destroy(); }

    void guardar(std::initializer_list<const char*> textos) {
        for (const char* t : textos) {
            db::Query q(banco());
            q.setSql("insert into pendente (texto) values (?)");
            q.bind(1, std::string(t));
            q.execSql();
        }
    }
    std::string restantes() {
        return pdv::test::valueShowingNull(banco(),
                                           "select coalesce(group_concat(texto, ','), '') from pendente");
    }

    // A resolution whose rows end by leaving the table; every resolution of a row is counted.
    startup::StoredRows<Linha> passos(std::function<void(const Linha&)> antes = {}) {
        return {.table = "pendente",
                .ids = &ids,
                .read = &ler,
                .failed =
                    [this](int64_t id, const Linha* l, const std::string& motivo) {
                        std::lock_guard lock(mutex_);
                        falhas_.emplace_back(id, l ? l->texto : "(não lida)", motivo);
                    },
                .resolve =
                    [this, antes](Linha& l) {
                        {
                            std::lock_guard lock(mutex_);
                            ++resolucoes_[l.id];
                        }
                        if (antes) antes(l);
                        if (l.texto == "recusada") throw std::runtime_error("recusada");
                        return retirar(l.id);
                    }};
    }

    pdv::test::TempHome home_;
    std::mutex mutex_;
    std::map<int64_t, int> resolucoes_;
    std::vector<std::tuple<int64_t, std::string, std::string>> falhas_;
};

// The first resolution works on the first row while the second lists both and runs whole: the held
// row is left to the first, the other is the second's; the first then finds it gone.
TEST_F(HeldRowsTest, DuasResolucoesAoMesmoTempoResolvemCadaLinhaUmaVez) {
    guardar({"a", "b"});
    std::mutex m;
    std::condition_variable mudou;
    bool primeiraDentro = false, segundaTerminou = false;
    int primeira = -1;
    std::thread outra([&] {
        primeira = startup::resolveStoredRows(passos([&](const Linha& l) {
            if (l.id != 1) return;
            std::unique_lock lock(m);
            primeiraDentro = true;
            mudou.notify_all();
            mudou.wait_for(lock, std::chrono::seconds(5), [&] { return segundaTerminou; });
        }));
        startup::releaseThreadHandles();
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(mudou.wait_for(lock, std::chrono::seconds(20), [&] { return primeiraDentro; }));
    }
    const int segunda = startup::resolveStoredRows(passos());
    {
        std::lock_guard lock(m);
        segundaTerminou = true;
    }
    mudou.notify_all();
    outra.join();

    EXPECT_EQ(primeira, 1);
    EXPECT_EQ(segunda, 1);
    EXPECT_EQ(resolucoes_, (std::map<int64_t, int>{{1, 1}, {2, 1}}));
    EXPECT_EQ(restantes(), "");
    EXPECT_TRUE(falhas_.empty());
}

// A row that cannot be read, and one whose resolution raises, are reported and stay; the rows
// around them are resolved. A list that cannot be read resolves nothing and says why.
TEST_F(HeldRowsTest, UmaLinhaQueFalhaFicaEAsOutrasSeguem) {
    guardar({"a", "ilegível", "recusada", "d"});
    EXPECT_EQ(startup::resolveStoredRows(passos()), 2);
    EXPECT_EQ(restantes(), "ilegível,recusada");
    using Falha = std::tuple<int64_t, std::string, std::string>;
    EXPECT_EQ(falhas_,
              (std::vector<Falha>{{2, "(não lida)", "linha ilegível"}, {3, "recusada", "recusada"}}));
    EXPECT_EQ(resolucoes_, (std::map<int64_t, int>{{1, 1}, {3, 1}, {4, 1}}));

    // A row held by another is left alone.
    falhas_.clear();
    startup::RowHold reserva;
    ASSERT_TRUE(reserva.hold("pendente", 3));
    startup::RowHold outra;
    EXPECT_FALSE(outra.hold("pendente", 3));
    EXPECT_TRUE(outra.hold("outra_tabela", 3));
    EXPECT_EQ(startup::resolveStoredRows(passos()), 0);
    EXPECT_EQ(resolucoes_[3], 1);

    // The list is the table's ids; a table not made yet has none, and a name that is not one of
    // the code's plain names is refused.
    EXPECT_EQ(startup::storedRowIds("pendente"), (std::vector<int64_t>{2, 3}));
    EXPECT_TRUE(startup::storedRowIds("ainda_sem_tabela").empty());
    EXPECT_THROW(startup::storedRowIds("pendente; drop table pendente"), std::invalid_argument);
    startup::StoredRows<Linha> semLista = passos();
    semLista.ids = []() -> std::vector<int64_t> { throw std::runtime_error("disco ilegível"); };
    EXPECT_EQ(startup::resolveStoredRows(semLista), 0);
    EXPECT_EQ(falhas_,
              (std::vector<Falha>{{2, "(não lida)", "linha ilegível"}, {0, "(não lida)", "disco ilegível"}}));
}

}  // namespace
