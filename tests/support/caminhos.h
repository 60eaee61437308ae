// Where a test or a benchmark finds the tree's data and the programs it starts. Each program that
// uses one of these is given its value in CMake (pdv_test_paths), which compiles the values into a
// small unit of that program alone: an absolute path on the command line of the test files' own
// units made each of them a cache miss in every other clone of the tree. A program that uses a
// path it was not given fails to link.
#pragma once

namespace pdv::test::caminho {

extern const char* const schemas;           // the NF-e schemas (data/schemas/nfe)
extern const char* const dadosFiscais;      // the authorities' tables (data/fiscal)
extern const char* const amostra;           // the sample shop's files (data/sample)
extern const char* const golden;            // the expected receipts (tests/printing/golden)
extern const char* const provaConclusao;    // what finished sales leave (tests/sale/closing/prova)
extern const char* const pastaDoPrograma;   // the folder of the test program itself
extern const char* const concluirVendas;    // the child that finishes sales (kill test)
extern const char* const emitirNotas;       // the child that emits fiscal copies (kill test)
extern const char* const filaFilho;         // the terminal whose queue is killed (kill test)
extern const char* const fecharCaixa;       // the child that closes registers (kill test)
extern const char* const filhoDosMarcos;    // the child of SQLite alone with marks (kill_moments_test)
extern const char* const terminalPrevenda;  // terminal A of the two-terminal test
extern const char* const programa;          // the program itself (cold start bench)
extern const char* const janelaMinima;      // the minimal window (cold start bench)
extern const char* const fontes;            // the program's sources (src)
extern const char* const testes;            // the tests' sources (tests)

}  // namespace pdv::test::caminho
