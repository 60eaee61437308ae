// The stack size the calling thread was created with, as the system reports it (0 when it cannot).
#pragma once

#include <pthread.h>

#include <cstddef>

namespace pdv::test {

inline std::size_t currentThreadStackSize() {
    pthread_attr_t atributos;
    std::size_t tamanho = 0;
    if (pthread_getattr_np(pthread_self(), &atributos) != 0) return 0;
    pthread_attr_getstacksize(&atributos, &tamanho);
    pthread_attr_destroy(&atributos);
    return tamanho;
}

}  // namespace pdv::test
