/*
 * Shared helpers of the startup code. Log lines are stamped with the shop time and the
 * process-wide version, which has its own mutex, and are appended to per-name text files in the
 * application folder or handed to the calling thread's LogSink. conf.ini reads and writes are
 * serialized by one lock. Dates are parsed and moved between UTC, the shop offset and the back
 * office offset, and numbers, texts, phones and CNPJs are formatted. MsgErro ends the current flow
 * by throwing once the error is shown.
 */
#include "startup/base/rotinas.h"

#include <QCryptographicHash>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/format/format.h"
#include "platform/format/shop_clock.h"
#include "platform/ini/ini.h"
#include "platform/paths/paths.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"
#include "startup/base/udm.h"
#include "startup/base/version.h"

namespace pdv::startup {

namespace fmt = platform::format;

namespace {

using platform::text::trimBlanks;

// Guards versaoLog, which any thread may read while logging while another sets it.
std::mutex versaoMutex;
std::string versaoLog = kVersaoLog;

// One mutex per log file, so lines of two threads never interleave.
std::mutex& logMutex(const std::filesystem::path& file) {
    // Entries are never erased, so the returned reference stays valid for the program's life; the
    // map itself is guarded by mapMutex.
    static std::mutex mapMutex;
    static std::map<std::filesystem::path, std::unique_ptr<std::mutex>> mutexes;
    std::lock_guard lock(mapMutex);
    auto& m = mutexes[file];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

}  // namespace

void setLogVersion(std::string versao) {
    std::lock_guard lock(versaoMutex);
    versaoLog = std::move(versao);
}

std::string VersaoLog() {
    std::lock_guard lock(versaoMutex);
    return versaoLog;
}

// ---------------------------------------------------------------------------------------------
// Messages, log and configuration

void MsgErro(const std::string& mensagem, const std::string& /*titulo*/, int /*codigo*/) {
    platform::dialogs::error(mensagem);
    // Never returns: the throw unwinds the caller after the dialog, so code after a MsgErro call
    // does not run; the title and code are ignored.
    throw platform::dialogs::SilentAbort();
}

namespace {
thread_local LogSink* sinkDaThread = nullptr;
}  // namespace

LogLine logLine(const std::string& mensagem, const std::string& nome) {
    // The text reads "<dd-mm-yyyy hh:nn:ss> | versão : <version> => <message>" and a newline,
    // stamped with the shop's clock.
    return {nome, mensagem,
            fmt::formatDateTime("dd-mm-yyyy hh:nn:ss", fmt::shopNow()) + " | versão : " + VersaoLog() +
                " => " + mensagem + "\n"};
}

void appendLogLine(const LogLine& linha) {
    // An empty name writes to log.txt; any other name N writes to N.txt in the application folder.
    std::filesystem::path file = platform::paths::applicationFolder() /
                                 ((linha.nome.empty() ? std::string("log") : linha.nome) + ".txt");
    std::lock_guard lock(logMutex(file));
    // Opened and closed for each line, in append mode, under the file's own mutex; failing to open
    // or to write throws.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("não foi possível abrir o arquivo de log " + file.string());
    out << linha.texto;
    out.flush();
    if (!out) throw std::runtime_error("não foi possível gravar no arquivo de log " + file.string());
}

// Returns the sink it replaces, so a caller can put it back when its scope ends.
LogSink* setThreadLogSink(LogSink* sink) {
    LogSink* anterior = sinkDaThread;
    sinkDaThread = sink;
    return anterior;
}

void GravarLog(const std::string& mensagem, const std::string& nome) {
    LogLine linha = logLine(mensagem, nome);
    if (sinkDaThread) {
        sinkDaThread->take(std::move(linha));
    } else {
        appendLogLine(linha);
    }
}

std::mutex& confLock() {
    static std::mutex m;
    return m;
}

std::filesystem::path confFilePath() {
    return platform::paths::applicationFolder() / "conf.ini";
}

void LerConf(const Setting& chave, std::string& valor) {
    std::lock_guard lock(confLock());
    // The file is read again on every call, under the same lock as GravarConf, so a read never
    // overlaps a save.
    platform::ini::IniFile ini(confFilePath());
    valor = ini.readString(chave.section, chave.key, chave.textDefault);
}

std::string LerConf(const Setting& chave) {
    std::string v;
    LerConf(chave, v);
    return v;
}

void GravarConf(const Setting& chave, const std::string& valor) {
    std::lock_guard lock(confLock());
    // Read, change and save happen under one lock, so two writers cannot each save a copy missing
    // the other's key.
    platform::ini::IniFile ini(confFilePath());
    ini.writeString(chave.section, chave.key, valor);
    ini.save();
}

// ---------------------------------------------------------------------------------------------
// Dates and times

QDateTime IsoParaDataHora(std::string_view texto) {
    auto dt = fmt::parseIso8601(texto);
    // A text that does not parse throws InvalidConversion with the text quoted; there is no
    // default value.
    if (!dt) throw InvalidConversion("\"" + std::string(texto) + "\" não é uma data ISO 8601 válida");
    return *dt;
}

QDateTime DataIso(std::string_view texto) {
    return IsoParaDataHora(texto);
}

int HorasFuso(std::string_view fuso) {
    std::string sinal;
    std::string_view resto = fuso;
    if (!resto.empty() && (resto.front() == '-' || resto.front() == '+')) {
        if (resto.front() == '-') sinal = "-";
        resto.remove_prefix(1);
    }
    // Only the sign and the first two digits count: "-03:00" gives -3, "+05:45" gives 5, and text
    // that does not parse gives 0.
    auto horas = platform::text::parseWhole(sinal + std::string(resto.substr(0, 2)));
    return horas ? static_cast<int>(*horas) : 0;
}

QDateTime HoraNoFuso(const QDateTime& momento, std::string_view fuso) {
    // An empty offset falls back to the shop's default one.
    const int horas = HorasFuso(fuso.empty() ? fmt::kDefaultShopOffset : fuso);
    return momento.toOffsetFromUtc(horas * 3600);
}

QDateTime DataIsoLocal(std::string_view texto, std::string_view fuso) {
    return HoraNoFuso(IsoParaDataHora(texto), fuso);
}

QDateTime DataBackOffice(std::string_view texto) {
    return IsoParaDataHora(texto).toOffsetFromUtc(fmt::kBackOfficeOffsetSeconds);
}

QDateTime AgoraBackOffice() {
    return fmt::atBackOffice(fmt::instant());
}

std::string InicioDiaBackOffice(const QDate& dia) {
    // Midnight at the back office offset, written in UTC: with an offset of -3 h it becomes 03:00
    // of the same date.
    const QDateTime inicio(dia, QTime(0, 0), Qt::OffsetFromUTC, fmt::kBackOfficeOffsetSeconds);
    return inicio.toUTC().toString("yyyy-MM-dd hh:mm").toStdString();
}

std::optional<fmt::ShopOffset> LerFusoEmpresa() {
    if (!Tdm::exists()) return std::nullopt;
    try {
        platform::db::Query q(banco());
        q.setSql(
            "select tz.utc from empresa e"
            " inner join parametros_geral pg on pg.id = e.parametros_geral_id"
            " inner join time_zone tz on tz.id = pg.time_zone_id"
            " limit 1");
        q.open();
        // Without a company row the default offset text is used; the seconds always come from
        // HorasFuso on that text.
        const std::string texto =
            q.eof() ? std::string(fmt::kDefaultShopOffset) : q.fieldByName("utc").asString();
        return fmt::ShopOffset{texto, HorasFuso(texto) * 3600};
    } catch (const std::exception&) {
        // Before the first import the tables are not there: asked again at the next read.
        return std::nullopt;
    }
}

void FusoHorario(std::string& fuso) {
    fuso = fmt::shopOffset().text;
}

std::string FusoHorario() {
    return fmt::shopOffset().text;
}

void AgoraIso(std::string& texto) {
    texto = fmt::toIso8601Utc(fmt::instant());
}

std::string AgoraIso() {
    return fmt::toIso8601Utc(fmt::instant());
}

QDate HojeLoja() {
    return fmt::shopToday();
}

std::string AgoraNaTela() {
    return fmt::formatDateTime("dd/mm/yyyy hh:nn", fmt::shopNow());
}

QDateTime TextoParaData(std::string_view texto) {
    auto num = [&](std::size_t pos, std::size_t len) -> int {
        if (texto.size() < pos + len) return -1;
        auto v = platform::text::parseWhole(texto.substr(pos, len));
        return v ? static_cast<int>(*v) : -1;
    };
    // Expects "yyyy-mm-dd" at the start: digits at 0-3, 5-6 and 8-9, with separators not checked.
    // A short or non-numeric piece gives -1, which makes the date invalid.
    QDate d(num(0, 4), num(5, 2), num(8, 2));
    // An unreadable date yields the shop's current time, not an error.
    if (!d.isValid()) return fmt::shopNow();
    return QDateTime(d, QTime(0, 0), Qt::OffsetFromUTC, fmt::shopOffset().seconds);
}

QDate DataDoDia(std::string_view dia, const QDate& referencia) {
    auto n = platform::text::parseWhole(dia);
    int d = n ? static_cast<int>(*n) : 0;
    // A negative day is no day of any month either.
    if (d < 1 || d > 31) MsgErro("Dia Invalido");
    QDate r(referencia.year(), referencia.month(), d);
    // A day outside 1 to 31 stops in MsgErro. A day the reference month lacks, such as 31 in a
    // 30-day month, returns the reference date itself.
    if (!r.isValid()) return referencia;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Numbers and texts

std::string FloatParaSql(double valor) {
    std::string texto;
    // Above 500,000,000 nothing is formatted and the result is "0". So is any text longer than 17
    // characters, e.g. -499999999 with seven decimals (18).
    if (!(valor > 500000000.0)) texto = fmt::formatFloat("#0.0000000", valor, fmt::NumberFormat{'.', ','});
    if (texto.empty() || texto.size() > 17) return "0";
    return texto;
}

double Percentual(double total, double parte) {
    // A zero total gives 0, and so does any non-finite result; Percentual(200, 50) is 25.
    if (total == 0) return 0;
    double r = parte / total * 100;
    return std::isfinite(r) ? r : 0;
}

double ValorPercentual(double valor, double percentual) {
    double r = valor * percentual / 100;
    return std::isfinite(r) ? r : 0;
}

int64_t Truncar(double valor) {
    // Out-of-range and non-finite values give 0 rather than a conversion with undefined behaviour;
    // 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(valor) || valor >= 9.2e18 || valor <= -9.2e18) return 0;
    return static_cast<int64_t>(std::trunc(valor));
}

std::string InteiroParaTexto(int64_t valor) {
    return std::to_string(valor);
}

std::string BoolParaTexto(bool valor) {
    return valor ? "true" : "false";
}

std::string Aparar(std::string_view texto) {
    return std::string(trimBlanks(texto));
}

std::string SubstituirTexto(std::string_view texto, std::string_view antigo, std::string_view novo) {
    // An empty search text comes back unchanged; otherwise every match is replaced, ignoring case.
    if (antigo.empty()) return std::string(texto);
    QString s = QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
    s.replace(QString::fromUtf8(antigo.data(), static_cast<qsizetype>(antigo.size())),
              QString::fromUtf8(novo.data(), static_cast<qsizetype>(novo.size())), Qt::CaseInsensitive);
    return s.toStdString();
}

std::string RemoverMascara(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        if (c != '-' && c != '"' && c != '.' && c != ',' && c != '/') out += c;
    }
    return out;
}

std::string ApenasDigitos(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    for (char c : texto) {
        if (c >= '0' && c <= '9') out += c;
    }
    return out;
}

std::string SomenteNumeros(std::string_view texto) {
    return Aparar(ApenasDigitos(texto));
}

std::string FormatarCnpj(std::string_view texto) {
    std::string d = RemoverMascara(texto);
    auto part = [&](std::size_t pos, std::size_t len) {
        return pos < d.size() ? d.substr(pos, len) : std::string();
    };
    // The separators are always written: "12345678000195" becomes "12.345.678/0001-95", and a
    // shorter input leaves empty parts between them.
    return part(0, 2) + "." + part(2, 3) + "." + part(5, 3) + "/" + part(8, 4) + "-" + part(12, 2);
}

namespace {

// Lays digits into an edit mask of "9" slots and literals; literals after the last digit are
// dropped, digits beyond the mask are dropped.
std::string applyPhoneMask(const std::string& digits, std::string_view mask) {
    std::string out;
    std::size_t di = 0;
    for (char m : mask) {
        // Stops as soon as the digits run out, so no literal follows the last digit: "1234" in
        // "(99) 9999-9999" gives "(12) 34".
        if (di >= digits.size()) break;
        if (m == '9') {
            out += digits[di++];
        } else {
            out += m;
        }
    }
    return out;
}

}  // namespace

std::string MascaraTelefone(std::string_view texto) {
    std::string digits = ApenasDigitos(texto);
    if (digits.empty()) return {};
    bool zero = false;
    // One leading zero is set aside and put back in front of the masked number: "011987654321"
    // gives "0(11) 9 8765-4321".
    if (digits.front() == '0') {
        zero = true;
        digits = Aparar(digits.substr(1));
    }
    std::string_view mask;
    switch (digits.size()) {
        case 8:
            mask = "9999-9999";
            break;
        case 9:
            mask = "9 9999-9999";
            break;
        case 10:
            mask = "(99) 9999-9999";
            break;
        case 11:
            mask = "(99) 9 9999-9999";
            break;
        case 12:
            mask = "99(99)9999-9999";
            break;
        case 13:
            mask = "99(99)9 9999-9999";
            break;
        default:
            // Any other count of digits returns the input unchanged, zero and punctuation
            // included.
            return std::string(texto);
    }
    std::string r = applyPhoneMask(digits, mask);
    return zero ? "0" + r : r;
}

std::string Md5Hex(std::string_view texto) {
    QByteArray h = QCryptographicHash::hash(QByteArray(texto.data(), static_cast<qsizetype>(texto.size())),
                                            QCryptographicHash::Md5);
    // 32 lower-case hex characters.
    return h.toHex().toStdString();
}

std::string NovoGuid() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
}

// Codes 1 to 5 map to 150, 300, 600, 900 and 999999 rows; any other code, 0 and negatives
// included, gives 75.
int QuantidadeRegistros(int codigo) {
    switch (codigo) {
        case 1:
            return 150;
        case 2:
            return 300;
        case 3:
            return 600;
        case 4:
            return 900;
        case 5:
            return 999999;
        default:
            return 75;
    }
}

// ---------------------------------------------------------------------------------------------
// Folders and datasets

std::string PastaAplicacao() {
    // Always ends with "/", so callers can append a file name directly.
    return platform::paths::applicationFolder().string() + "/";
}

void LimparDataSet(platform::table::Table& tabela) {
    tabela.clear();
}

void ReabrirDataSet(platform::table::Table& tabela) {
    // Drops any sort, then moves to the first row.
    tabela.clearSort();
    tabela.first();
}

}  // namespace pdv::startup
