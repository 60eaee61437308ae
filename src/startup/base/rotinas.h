// Plain routines every window and model calls: the error box that ends an operation, the log
// files, conf.ini, dates, texts and numbers for the screen and for SQL, the typed
// quantity-times-code entry and scale labels, CPF/CNPJ/GTIN checks and file downloads.
#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/format/shop_clock.h"
#include "platform/table/table.h"
#include "startup/base/settings.h"

namespace pdv::startup {

// Version text written in every log line; set once at start by the login window.
void setLogVersion(std::string versao);
std::string VersaoLog();

// ---------------------------------------------------------------------------------------------
// Messages, log and configuration

// Shows the message in an error box, then ends the current operation silently
// (platform::dialogs::SilentAbort). Title and code are accepted and not shown.
[[noreturn]] void MsgErro(const std::string& mensagem, const std::string& titulo = {}, int codigo = 0);

// Appends one line to <application folder>/<nome>.txt ("log.txt" without a name):
// "dd-mm-yyyy hh:mm:ss | versão : <version> => <message>". Safe from any thread: writes to one
// file are serialised and appended, never read and rewritten. Raises when the file cannot be
// written. On a thread that has a LogSink installed (below) the line goes to the sink instead.
void GravarLog(const std::string& mensagem, const std::string& nome = {});

// One line of a log file as GravarLog makes it.
struct LogLine {
    std::string nome;      // the log's name as GravarLog takes it (empty: "log")
    std::string mensagem;  // the message
    std::string texto;     // the whole line, its time and version included, ended by "\n"
};
// The line GravarLog would write now.
LogLine logLine(const std::string& mensagem, const std::string& nome = {});
// Appends the line to its file, as GravarLog does (never through a sink). Raises as GravarLog.
void appendLogLine(const LogLine& linha);

// Takes the lines GravarLog makes on one thread instead of the files, while it is installed on
// that thread (setThreadLogSink). What it does with them is its own affair; it writes through
// appendLogLine. A line it takes from GravarLog may raise as GravarLog does.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void take(LogLine linha) = 0;
};
// Installs the sink for the calling thread (nullptr: the files again); returns the one it replaces.
LogSink* setThreadLogSink(LogSink* sink);

// One key of conf.ini beside the executable, named by the settings table (settings.h):
// LerConf(setting("geral", "versao")). A missing file or key reads as the key's text default
// (empty for most keys).
void LerConf(const Setting& chave, std::string& valor);
std::string LerConf(const Setting& chave);
// Writes one key (file and section created when missing); other content of the file is kept.
void GravarConf(const Setting& chave, const std::string& valor);
// The path of conf.ini.
std::filesystem::path confFilePath();
// Held by every read-modify-write of conf.ini, so writers on different threads never lose each
// other's keys.
std::mutex& confLock();

// ---------------------------------------------------------------------------------------------
// Dates and times

// An ISO-8601 text as a UTC date-time (a text with an offset is moved by it); raises
// std::invalid_argument for a text that is not ISO-8601.
QDateTime IsoParaDataHora(std::string_view texto);
QDateTime DataIso(std::string_view texto);
// Whole hours of an offset text such as "-03:00" (minutes ignored; "+05:00" gives 5).
int HorasFuso(std::string_view fuso);
// The wall-clock time of a moment at the offset's whole hours (empty offset = "-03:00"). The
// result carries that offset, so its date and its time are the local ones.
QDateTime HoraNoFuso(const QDateTime& momento, std::string_view fuso = {});
// The same for an ISO-8601 text.
QDateTime DataIsoLocal(std::string_view texto, std::string_view fuso = {});
// A date-time of the back office (ISO-8601) as its local time: at its fixed offset
// (platform::format::kBackOfficeOffset), whatever offset the text carries.
QDateTime DataBackOffice(std::string_view texto);
// Now at the back office's offset: the time its requests are signed with.
QDateTime AgoraBackOffice();
// The back office's "yyyy-mm-dd hh:mm" of the moment the shop's day begins: the day's midnight at
// the back office's offset, in UTC ("2026-12-13 03:00" for 13 December).
std::string InicioDiaBackOffice(const QDate& dia);
// The company's UTC offset text from the local tables; "-03:00" when there is none. Read once
// and kept by the shop clock (platform/format/shop_clock.h) until the company's data changes.
void FusoHorario(std::string& fuso);
std::string FusoHorario();
// The company's offset as the local tables hold it: empty when they cannot be read (no data
// module, no tables yet); "-03:00" when they name none. Never logs: the log's own clock reads it.
std::optional<platform::format::ShopOffset> LerFusoEmpresa();
// Now, in UTC: "yyyy-mm-ddThh:nn:ss.zzzZ".
void AgoraIso(std::string& texto);
std::string AgoraIso();
// Today at the company's offset (the shop clock; now is Agora(), startup/backoffice).
QDate HojeLoja();
// The shop's time now as the status lines show it: "dd/mm/yyyy hh:nn".
std::string AgoraNaTela();
// A text beginning "yyyy-mm-dd" as a date (at the shop's midnight, at the company's offset); the
// shop's date and time now when it does not form a valid date.
QDateTime TextoParaData(std::string_view texto);
// The date with that day in the reference's month and year; the reference date itself when the
// month lacks that day; "Dia Invalido" (ending the operation) for a day outside 1..31 or a text
// that is not a whole number.
QDate DataDoDia(std::string_view dia, const QDate& referencia);

// ---------------------------------------------------------------------------------------------
// Numbers and texts

// Text of a number for SQL: seven decimals with "."; "0" above 500 million or beyond 17
// characters.
std::string FloatParaSql(double valor);
double Percentual(double total, double parte);
double ValorPercentual(double valor, double percentual);
int64_t Truncar(double valor);
std::string InteiroParaTexto(int64_t valor);
std::string BoolParaTexto(bool valor);
// Without leading and trailing blanks and control characters.
std::string Aparar(std::string_view texto);
// Every occurrence of antigo replaced by novo, ignoring letter case (accented letters too).
std::string SubstituirTexto(std::string_view texto, std::string_view antigo, std::string_view novo);
// Without "-", '"', ".", "," and "/".
std::string RemoverMascara(std::string_view texto);
std::string ApenasDigitos(std::string_view texto);
std::string SomenteNumeros(std::string_view texto);
// "99.999.999/9999-99".
std::string FormatarCnpj(std::string_view texto);
// A phone laid out by its number of digits.
std::string MascaraTelefone(std::string_view texto);
std::string Md5Hex(std::string_view texto);
// A new GUID in braces.
std::string NovoGuid();
// The amount in Portuguese words ("cento e vinte reais e cinquenta centavos"), at the cents its
// figure shows with two places (1,005 is "um real e um centavo"). A value that is not a number, an
// infinity or one money cannot hold is refused with std::range_error (paraFixo).
std::string ValorExtenso(double valor);
// Row limit of a list-length code.
int QuantidadeRegistros(int codigo);

class InvalidConversion : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// ---------------------------------------------------------------------------------------------
// Typed entries and scale labels

// The session's LerQuantidadeCodigo and LerEtiquetaBalanca (session/rotinas_entrada.h) with the
// scale-label layout given.
//
// Splits a typed "quantity * code" (or "quantity X code") entry; the quantity is digits and
// commas only (anything else before the separator leaves the entry whole, quantity 1), read by
// platform::format::valorDigitado: one money cannot hold gives quantity 0, which the callers
// refuse or place nothing for. A code of
// more than 12 characters beginning with "2", typed without a quantity, is decoded as a scale
// label.
void splitQuantityAndCode(std::string& texto, double& quantidade, bool& porValor, std::string_view layout);
// Decodes a 13-digit scale label. The layout is a text of the label's length (blanks around it
// ignored; empty: nothing is decoded and nothing is changed). Leading digits are the prefix a
// label must start with; then "C" marks a digit of the product code, "P" a digit of the weight
// (kilograms, three decimals), "T" or "V" a digit of the total (two decimals), "D" the check
// digit; any other character is a position that is not read. Example: "2CCCCCCTTTTTD".
void decodeScaleLabel(std::string_view layout, const std::string& codigo, std::string& texto, double& valor,
                      bool& porValor);

// ---------------------------------------------------------------------------------------------
// Documents

// True for a valid CPF or CNPJ. An invalid one shows an error box (not an abort); a wrong digit
// count shows "Documento Invalido" only when mostrarTamanho is set.
bool ValidarCpfCnpj(std::string_view texto, bool mostrarTamanho);
// As ValidarCpfCnpj but ends the operation through MsgErro.
void ValidacaoDocumento(std::string_view texto);
// GTIN check digit. Invalid: with mostrar, MsgErro (ending the operation) with the message and,
// for item >= 0, " (item:<item>)"; without it, false.
bool ValidarGtin(std::string_view codigo, bool mostrar, int item);
// Country code of table ibge_pais for the name (upper-cased); "Pais informado invalido" ends
// the operation when there is none.
int ValidaPais(std::string_view nome);

// ---------------------------------------------------------------------------------------------
// Folders, files and datasets

// The application folder with a trailing "/".
std::string PastaAplicacao();
// Extracts every entry of a zip archive into the folder, keeping its subfolders. An entry that
// would land outside the folder (absolute path, drive letter, "..") stops the extraction; each
// file is written to a temporary name and renamed. Raises on a damaged archive, and when minizip
// cannot be loaded (naming it).
void Descompactar(const std::filesystem::path& arquivoZip, const std::filesystem::path& pasta);
void LimparDataSet(platform::table::Table& tabela);
void ReabrirDataSet(platform::table::Table& tabela);

// HTTP GET of endereco into pasta/nomeArquivo (both trimmed), made as a file download by
// outgoing_request.h (redirects followed, the extra CA file of conf.ini trusted). True on 2xx;
// otherwise false with the error text, whose URL is masked for the log. A folder of blanks fails
// with "Diretório de destino não informado." and asks nothing. The file is replaced only by a
// complete download.
bool BaixarArquivo(const std::string& endereco, const std::string& nomeArquivo, const std::string& pasta,
                   std::string& erro);

}  // namespace pdv::startup
