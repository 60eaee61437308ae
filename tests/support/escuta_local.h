// A test's HTTP server on 127.0.0.1 listening on a thread of its own.
#pragma once

#include <httplib.h>

#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace pdv::test {

// Runs the accept loop of a server already bound on a thread of its own and returns that thread
// once the loop runs, so a stop() from then on always ends it (a stop before it runs would be
// missed and the loop would never end). The loop says it runs when it makes its task queue, its
// first step after it is marked running. A loop that ends without running raises
// std::runtime_error naming quem, its thread joined.
inline std::thread escutarEmFundo(httplib::Server& servidor, const std::string& quem) {
    struct Sinal {
        std::promise<void> pronto;
        std::once_flag uma;
        void dar() {
            std::call_once(uma, [this] { pronto.set_value(); });
        }
    };
    auto sinal = std::make_shared<Sinal>();
    std::future<void> rodando = sinal->pronto.get_future();
    servidor.new_task_queue = [sinal, criar = servidor.new_task_queue] {
        sinal->dar();
        return criar();
    };
    std::thread laco([&servidor, sinal] {
        servidor.listen_after_bind();
        sinal->dar();
    });
    rodando.wait();
    if (!servidor.is_running()) {
        laco.join();
        throw std::runtime_error(quem + " did not start listening");
    }
    return laco;
}

}  // namespace pdv::test
