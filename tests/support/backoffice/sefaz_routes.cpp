#include "support/backoffice/sefaz_routes.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "platform/fiscal/schema.h"
#include "platform/fiscal/xml_signature.h"
#include "support/fiscal/authority_messages.h"

namespace pdv::test {

namespace fs = std::filesystem;
namespace fiscal = platform::fiscal;

namespace {

std::string schemaErrors(const std::string& nfe, const fs::path& schema) {
    const fiscal::ValidationResult result = fiscal::validate(nfe, schema);
    if (result.ok) return {};
    std::string all;
    for (const std::string& m : result.messages)
        all += (all.empty() ? "" : "; ") + m;
    return all.empty() ? "fora do schema" : all;
}

// What the homologation authority has done: its protocol numbers and the notes it authorised.
struct Authority {
    std::atomic<long long> protocols;
    std::mutex mutex;
    std::map<std::string, std::string> authorised;  // key -> its protNFe
};

std::string authorize(const std::string& body, const fs::path& schema, Authority& a) {
    const authority::NoteRequest note = authority::readAuthorization(body);
    if (std::string why = schemaErrors(note.nfe, schema); !why.empty())
        return authority::batchRefusal(note, 225, authority::reasonFor(225) + ": " + why);
    if (note.tpAmb != "2") return authority::batchProcessed(note, 252, {}, {});
    if (!fiscal::verifyNote(note.nfe).ok) return authority::batchProcessed(note, 297, {}, {});
    std::lock_guard lock(a.mutex);
    if (a.authorised.count(note.key)) return authority::batchProcessed(note, 204, {}, {});
    const std::string protNFe =
        authority::protocolElement(note, 100, {}, authority::protocolNumber(++a.protocols));
    a.authorised[note.key] = protNFe;
    return authority::batchProcessed(note, protNFe);
}

std::string situation(const std::string& body, Authority& a) {
    const authority::SituationRequest query = authority::readSituationQuery(body);
    std::lock_guard lock(a.mutex);
    auto it = a.authorised.find(query.key);
    if (it == a.authorised.end())
        return authority::situationAnswer(query, query.key.substr(0, 2), 217, {}, {});
    return authority::situationAnswer(query, query.key.substr(0, 2), 100, {}, it->second);
}

}  // namespace

void addSefazRoutes(httplib::Server& server, const fs::path& schemaFolder) {
    // Protocol numbers go on from one drawn at random, so a back office started again does not
    // repeat them.
    auto estado = std::make_shared<Authority>();
    std::random_device semente;
    estado->protocols = std::uniform_int_distribution<long long>(1, 900'000'000'000LL)(semente);
    const fs::path schema = schemaFolder / fiscal::kNoteSchema;
    server.Post(R"(/sefaz/(NFeAutorizacao4|NFeRetAutorizacao4|NFeConsultaProtocolo4|NFeStatusServico4))",
                [estado, schema](const httplib::Request& req, httplib::Response& res) {
                    const std::string service = req.matches[1].str();
                    try {
                        authority::requireSoapContentType(req.get_header_value("Content-Type"));
                        std::string answer;
                        if (service == "NFeStatusServico4")
                            answer = authority::statusAnswer(authority::readStatus(req.body), 107);
                        else if (service == "NFeRetAutorizacao4")
                            answer = authority::receiptUnknown(authority::readReceiptQuery(req.body));
                        else if (service == "NFeConsultaProtocolo4")
                            answer = situation(req.body, *estado);
                        else
                            answer = authorize(req.body, schema, *estado);
                        res.set_content(authority::envelope(service, answer), authority::kSoapContentType);
                    } catch (const authority::BadRequest& e) {
                        res.status = 500;
                        res.set_content(authority::fault(e.what()), authority::kSoapContentType);
                    }
                });
}

}  // namespace pdv::test
