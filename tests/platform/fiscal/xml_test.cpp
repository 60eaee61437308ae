/*
 * Tests for writing, validating, loading and totalling fiscal notes. Each test copies a sample
 * note, changes some fields, and builds the XML with a dummy signature. It then checks the text
 * with the regex and substring helpers below, and validates it against the schema files. Each test
 * builds its own Note, so tests share no note state. The one global, the application folder, is
 * set and cleared inside the test that needs it. The thread test checks that validate may be
 * called concurrently, including the first load of each schema.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "note_samples.h"
#include "platform/fiscal/schema.h"
#include "platform/fiscal/totals.h"
#include "platform/fiscal/xml.h"
#include "platform/paths/paths.h"
#include "support/caminhos.h"
#include "support/temp_folder.h"

namespace f = pdv::platform::fiscal;
using namespace pdv::test::fiscal;

namespace {

// The note is taken by value, so the caller's sample stays untouched. The signature is built from
// infNFe.Id, so the Id must already be filled. The schema requires a Signature element, and an
// unsigned note fails on exactly that, as a test below shows.
std::string signedXml(f::Note note) {
    note.signatureXml = dummySignature(note.infNFe.Id);
    return f::writeXml(note);
}

// Each message is followed by a newline, and an empty list gives an empty string. The result is
// used only as failure output and for substring searches.
std::string joined(const std::vector<std::string>& messages) {
    std::string all;
    for (const auto& m : messages)
        all += m + "\n";
    return all;
}

// The text of the first element `name` (empty when missing).
std::string element(const std::string& xml, const std::string& name) {
    std::smatch m;
    // The opening tag may carry attributes, and the capture stops at the first '<'. An element
    // holding child elements therefore never matches at its own position, and regex_search may
    // return a later, text-only element of the same name. The name goes into the pattern
    // unescaped, so it must be a plain element name.
    if (!std::regex_search(xml, m, std::regex("<" + name + "(?: [^>]*)?>([^<]*)</" + name + ">"))) return "";
    return m[1];
}

// The characters of UTF-8 text: its bytes that start one.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, and every other byte starts a character.
    // For "ç" (C3 A7), C3 counts and A7 does not, which gives 1.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool has(const std::string& xml, const std::string& name) {
    // Requiring '>' or a blank right after the name keeps "vBC" from matching "<vBCST>", yet still
    // finds attributed tags such as "<det nItem=...>". Closing tags are never matched.
    return xml.find("<" + name + ">") != std::string::npos || xml.find("<" + name + " ") != std::string::npos;
}

// The names of the ICMS groups written (ICMS00 ... ICMSSN900).
std::set<std::string> icmsGroups(const std::string& xml) {
    std::set<std::string> groups;
    // The two or three required digits leave out the "<ICMS>" container and "<ICMSTot>". Tags with
    // attributes are not matched either. The set removes repeats across items.
    const std::regex group("<(ICMS(?:SN)?[0-9]{2,3})>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), group); it != std::sregex_iterator(); ++it)
        groups.insert((*it)[1]);
    return groups;
}

}  // namespace

namespace {

// The NFC-e issued offline (contingency, tpEmis 9): dhCont and xJust, and the offline QR code.
f::Note offlineNfce() {
    // Emission type 9 requires dhCont and xJust. fillKey runs after these changes and before the
    // QR code is built, so the QR text takes its key from the refilled Id.
    f::Note note = sampleNfce();
    note.infNFe.ide.tpEmis = 9;
    note.infNFe.ide.dhCont = "2026-12-14T15:10:00-03:00";
    note.infNFe.ide.xJust = " Queda servidor Sefaz do Estado";
    f::fillKey(note.infNFe);
    // substr(3) drops the three-letter "NFe" prefix of the Id, leaving the bare key.
    note.infNFeSupl->qrCode =
        "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + note.infNFe.Id.substr(3) +
        "|2|2|14|8.12|" + std::string(56, 'A') + "|1|" + std::string(40, 'B');
    return note;
}

}  // namespace

TEST(FiscalXml, FilledNfceAndNfeValidateAgainstTheOfficialSchema) {
    // The three samples cover a plain NFC-e, an NFe and the offline NFC-e. On failure the messages
    // are printed and then the whole XML.
    for (const f::Note& note : {sampleNfce(), sampleNfe(), offlineNfce()}) {
        const std::string xml = signedXml(note);
        const f::ValidationResult result = f::validate(xml, schemaFile(f::kNoteSchema));
        EXPECT_TRUE(result.ok) << joined(result.messages) << xml;
    }
}

TEST(FiscalXml, UnsignedNoteFailsOnlyForTheMissingSignature) {
    // Exactly one message, naming Signature, shows that everything else in the unsigned note meets
    // the schema.
    const f::ValidationResult result = f::validate(f::writeXml(sampleNfce()), schemaFile(f::kNoteSchema));
    ASSERT_FALSE(result.ok);
    ASSERT_EQ(result.messages.size(), 1u) << joined(result.messages);
    EXPECT_NE(result.messages[0].find("Signature"), std::string::npos) << result.messages[0];
}

TEST(FiscalXml, BatchOfOneValidatesAgainstTheBatchSchema) {
    // A single signed NFe is wrapped in an enviNFe envelope carrying the namespace and version,
    // then checked with the batch schema rather than the note schema.
    const std::string batch =
        "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
        "<idLote>1</idLote><indSinc>1</indSinc>" +
        signedXml(sampleNfe()) + "</enviNFe>";
    const f::ValidationResult result = f::validate(batch, schemaFile(f::kBatchSchema));
    EXPECT_TRUE(result.ok) << joined(result.messages);
}

TEST(FiscalXml, ValidationFailuresComeWithMessages) {
    f::Note note = sampleNfe();
    // 9999 is rejected by the schema, and the message must name the element at fault.
    note.infNFe.det[0].prod.CFOP = "9999";
    f::ValidationResult result = f::validate(signedXml(note), schemaFile(f::kNoteSchema));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(joined(result.messages).find("CFOP"), std::string::npos) << joined(result.messages);

    // Truncated text that is not well-formed still yields ok == false with messages, not an
    // exception.
    result = f::validate("<NFe><infNFe>", schemaFile(f::kNoteSchema));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.messages.empty());

    pdv::test::TempFolder folder;
    // A schema path in an empty temporary folder does not exist, and this too is reported through
    // the result.
    result = f::validate(signedXml(sampleNfe()), folder / "nenhum.xsd");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.messages.empty());
}

// The schemas are copied into a fresh program folder, so a bare schema name can only resolve
// through schemaFolder() under that folder.
TEST(FiscalXml, BareSchemaNameIsLookedUpBesideTheProgram) {
    pdv::test::TempFolder folder;
    std::filesystem::create_directories(folder / "schemas");
    std::filesystem::copy(::pdv::test::caminho::schemas, folder / "schemas" / "NFe",
                          std::filesystem::copy_options::recursive);
    pdv::platform::paths::setApplicationFolder(folder.path());
    EXPECT_EQ(f::schemaFolder(), folder.path() / "schemas" / "NFe");
    const f::ValidationResult result = f::validate(signedXml(sampleNfce()), f::kNoteSchema);
    // The application folder is cleared before the final check. No ASSERT stands between set and
    // clear, so a failure cannot skip the reset.
    pdv::platform::paths::setApplicationFolder({});
    EXPECT_TRUE(result.ok) << joined(result.messages);
}

TEST(FiscalXml, ValidatesFromManyThreadsAtOnce) {
    const std::string nfce = signedXml(sampleNfce());
    const std::string nfe = signedXml(sampleNfe());
    // A vector<int> is used rather than vector<bool>, whose packed bits would make writes to
    // different elements from different threads a data race. Each thread writes only its own
    // index.
    std::vector<int> ok(6, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ok.size(); ++i)
        threads.emplace_back([&, i] {
            // Both schemas, first use from several threads at once.
            const bool note = f::validate(i % 2 ? nfce : nfe, schemaFile(f::kNoteSchema)).ok;
            const std::string batch =
                "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                "<idLote>7</idLote><indSinc>1</indSinc>" +
                nfe + "</enviNFe>";
            // Because of the short-circuit, the batch is validated only when the note passed.
            // Either way a failure leaves 0 in this thread's slot.
            ok[i] = note && f::validate(batch, schemaFile(f::kBatchSchema)).ok;
        });
    for (auto& t : threads)
        t.join();
    for (int v : ok)
        EXPECT_TRUE(v);
}

TEST(FiscalXml, NoteElementOrderAndOmissions) {
    const std::string nfce = signedXml(sampleNfce());
    // rfind with position 0 tests for a prefix: the text opens directly with the NFe element and
    // its namespace, with no XML declaration before it.
    EXPECT_EQ(
        nfce.rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe35", 0),
        0u)
        << nfce.substr(0, 120);
    EXPECT_FALSE(has(nfce, "dest"));
    EXPECT_FALSE(has(nfce, "cobr"));
    EXPECT_FALSE(has(nfce, "IPI"));
    // The substring runs from the start of the document to the first "</det>", so it holds the
    // header and the first item.
    const std::string firstItem = nfce.substr(0, nfce.find("</det>"));
    EXPECT_FALSE(has(firstItem, "vOutro"));  // 0 is not a value this element may hold
    // These show the number formats: money with 2 places, unit price with 10, quantity with 4. cNF
    // and CEP are written as bare digits.
    EXPECT_EQ(element(nfce, "vDesc"), "0.30");
    EXPECT_EQ(element(nfce, "vUnCom"), "1.5000000000");
    EXPECT_EQ(element(nfce, "qCom"), "2.0000");
    EXPECT_EQ(element(nfce, "cNF"), "40302010");
    EXPECT_EQ(element(nfce, "CEP"), "01310100");
    EXPECT_EQ(element(nfce, "vTroco"), "0.50");
    // Order: infNFe closes, then infNFeSupl, then Signature.
    const auto infNFeSupl = nfce.find("<infNFeSupl>");
    ASSERT_NE(infNFeSupl, std::string::npos);
    EXPECT_LT(nfce.find("</infNFe>"), infNFeSupl);
    EXPECT_LT(infNFeSupl, nfce.find("<Signature"));

    const std::string nfe = signedXml(sampleNfe());
    EXPECT_EQ(element(nfe, "refNFe"), "35261211222333000181550020000987641121212128");
    EXPECT_EQ(std::regex_search(nfe, std::regex("<vol>")), true);
    // The volume group is present and not written empty.
    EXPECT_EQ(nfe.find("<vol></vol>"), std::string::npos);
    EXPECT_EQ(element(nfe, "pesoL"), "10.500");
    EXPECT_FALSE(has(nfe, "retTrib"));
    EXPECT_FALSE(has(nfe, "retTransp"));
    EXPECT_FALSE(has(nfe, "ISSQNtot"));
    EXPECT_FALSE(has(nfe, "PISST"));
    // dest's CEP is optional: left out when 0, so the only CEP is the issuer's.
    EXPECT_EQ(nfe.find("<CEP>"), nfe.rfind("<CEP>"));
}

TEST(FiscalXml, EachCstAndCsosnWritesOnlyItsGroup) {
    struct Case {
        const char* cst;
        const char* csosn;
        const char* group;
        std::vector<const char*> written;
        std::vector<const char*> absent;
    };
    // Several codes share a group: 40, 41 and 50 use ICMS40; 102, 103, 300 and 400 use ICMSSN102;
    // 202 and 203 use ICMSSN202. "written" lists elements that must appear inside <ICMS>, and
    // "absent" lists elements that must not.
    const std::vector<Case> cases = {
        {"00", "", "ICMS00", {"modBC", "vBC", "pICMS", "vICMS"}, {"vBCST", "pRedBC", "vICMSSTRet"}},
        {"10", "", "ICMS10", {"vBC", "modBCST", "pMVAST", "vBCST", "vICMSST"}, {"pRedBC", "pCredSN"}},
        {"20", "", "ICMS20", {"pRedBC", "vBC", "vICMS"}, {"vBCST", "pMVAST"}},
        {"30", "", "ICMS30", {"modBCST", "vBCST", "vICMSST"}, {"modBC", "pICMS"}},
        {"40", "", "ICMS40", {}, {"vBC", "vICMS", "vBCST"}},
        {"41", "", "ICMS40", {}, {"vBC", "vICMS", "vBCST"}},
        {"50", "", "ICMS40", {}, {"vBC", "vICMS", "vBCST"}},
        {"51", "", "ICMS51", {"modBC", "vBC", "vICMS"}, {"vBCST", "modBCST"}},
        {"60", "", "ICMS60", {"vBCSTRet", "pST", "vICMSSTRet"}, {"vBC", "vBCST"}},
        {"70", "", "ICMS70", {"pRedBC", "vBC", "vBCST", "vICMSST"}, {"pCredSN", "vBCSTRet"}},
        {"90", "", "ICMS90", {"vBC", "pICMS", "vBCST", "vICMSST"}, {"pCredSN", "vBCSTRet"}},
        {"", "101", "ICMSSN101", {"pCredSN", "vCredICMSSN"}, {"vBC", "vBCST"}},
        {"", "102", "ICMSSN102", {}, {"vBC", "pCredSN", "vBCST"}},
        {"", "103", "ICMSSN102", {}, {"vBC", "pCredSN", "vBCST"}},
        {"", "300", "ICMSSN102", {}, {"vBC", "pCredSN"}},
        {"", "400", "ICMSSN102", {}, {"vBC", "pCredSN"}},
        {"", "201", "ICMSSN201", {"modBCST", "vBCST", "pCredSN"}, {"vBC", "modBC"}},
        {"", "202", "ICMSSN202", {"modBCST", "vBCST", "vICMSST"}, {"pCredSN", "vBC"}},
        {"", "203", "ICMSSN202", {"modBCST", "vBCST"}, {"pCredSN", "vBC"}},
        {"", "500", "ICMSSN500", {"vBCSTRet", "vICMSSTRet"}, {"vBC", "vBCST", "pCredSN"}},
        {"", "900", "ICMSSN900", {"vBC", "pICMS", "vBCST", "pCredSN"}, {"vBCSTRet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cst) + c.csosn);
        f::Note note = sampleNfe();
        f::Icms& icms = note.infNFe.det[0].imposto.ICMS;
        // Resetting to a default Icms keeps any value from the sample from reaching the output.
        icms = f::Icms{};
        icms.CST = c.cst;
        icms.CSOSN = c.csosn;
        // CRT is 1 for CSOSN cases and 3 for CST cases, matching the issuer's regime to the kind
        // of code.
        note.infNFe.emit.CRT = *c.csosn ? 1 : 3;
        // Every value the filling sets, whatever the code: the group decides what is written.
        icms.modBC = "0";
        icms.vBC = money("100.00");
        icms.pICMS = money("18");
        icms.vICMS = money("18.00");
        icms.pRedBC = money("10");
        icms.modBCST = "4";
        icms.pMVAST = money("40");
        icms.pRedBCST = money("0");
        icms.vBCST = money("140.00");
        icms.pICMSST = money("0");
        icms.vICMSST = money("7.20");
        icms.vBCSTRet = money("0");
        icms.pST = money("0");
        icms.vICMSSTRet = money("0");
        icms.pCredSN = money("2.5");
        icms.vCredICMSSN = money("2.50");
        // This text is captured before the optional blocks are filled. The group and element
        // checks below run on it.
        const std::string plain = signedXml(note);
        // The optional blocks as well (FCP, FCP-ST, relieved ICMS and ICMS-ST), in the groups
        // that have them: their places are checked by the schema.
        icms.vBCFCP = money("100.00");
        icms.pFCP = money("2");
        icms.vFCP = money("2.00");
        icms.vBCFCPST = money("140.00");
        icms.pFCPST = money("2");
        icms.vFCPST = money("0.80");
        icms.vICMSDeson = money("1.00");
        icms.motDesICMS = "9";
        icms.indDeduzDeson = "1";
        icms.vICMSSTDeson = money("1.00");
        icms.motDesICMSST = "3";
        const std::string full = signedXml(note);
        const f::ValidationResult fullResult = f::validate(full, schemaFile(f::kNoteSchema));
        EXPECT_TRUE(fullResult.ok) << joined(fullResult.messages);
        // FCP-ST appears exactly in the groups that write the ST base mode.
        EXPECT_EQ(has(full, "vBCFCPST"), has(full, "modBCST"));
        const std::string xml = plain;
        // The item runs from its opening tag up to, but not including, its "</det>".
        const std::size_t from = xml.find("<det nItem=\"1\">");
        const std::string item = xml.substr(from, xml.find("</det>", from) - from);
        EXPECT_EQ(icmsGroups(item), std::set<std::string>{c.group});
        // At least one of CST and CSOSN must be written in the item.
        EXPECT_EQ(element(item, "CST").empty() && element(item, "CSOSN").empty(), false);
        const std::string icmsXml =
            item.substr(item.find("<ICMS>"), item.find("</ICMS>") - item.find("<ICMS>"));
        for (const char* name : c.written)
            EXPECT_TRUE(has(icmsXml, name)) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(has(icmsXml, name)) << name;
        const f::ValidationResult result = f::validate(xml, schemaFile(f::kNoteSchema));
        EXPECT_TRUE(result.ok) << joined(result.messages) << icmsXml;
    }

    // Codes outside the table, CST 99 and CSOSN 104, make writeXml throw rather than write a
    // group.
    f::Note unknown = sampleNfe();
    unknown.infNFe.det[0].imposto.ICMS.CST = "99";
    EXPECT_THROW(f::writeXml(unknown), std::invalid_argument);
    unknown.infNFe.det[0].imposto.ICMS.CST = "";
    unknown.infNFe.det[0].imposto.ICMS.CSOSN = "104";
    EXPECT_THROW(f::writeXml(unknown), std::invalid_argument);
}

TEST(FiscalXml, IpiPisAndCofinsGroupsByCode) {
    struct Case {
        const char* ipi;
        const char* pis;
        std::vector<const char*> written;
        std::vector<const char*> absent;
    };
    // PIS and COFINS share one code in each case. An empty IPI code means no IPI element at all.
    const std::vector<Case> cases = {
        {"50", "01", {"IPITrib", "PISAliq", "COFINSAliq"}, {"IPINT", "PISNT"}},
        {"53", "04", {"IPINT", "PISNT", "COFINSNT"}, {"IPITrib", "PISAliq"}},
        {"99", "03", {"IPITrib", "PISQtde", "COFINSQtde"}, {"IPINT"}},
        {"", "99", {"PISOutr", "COFINSOutr"}, {"IPI", "PISAliq"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ipi) + "/" + c.pis);
        f::Note note = sampleNfe();
        f::Imposto& tax = note.infNFe.det[0].imposto;
        tax.IPI.CST = c.ipi;
        tax.PIS = {c.pis, money("10.00"), money("1.65"), money("3"), money("0.1"), money("0.30")};
        tax.COFINS = {c.pis, money("10.00"), money("7.6"), money("3"), money("0.2"), money("0.60")};
        const std::string xml = signedXml(note);
        // The prefix up to the first "</det>" includes the header. None of the names checked
        // appear there outside the tax groups.
        const std::string item = xml.substr(0, xml.find("</det>"));
        for (const char* name : c.written)
            EXPECT_TRUE(has(item, name)) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(has(item, name)) << name;
        const f::ValidationResult result = f::validate(xml, schemaFile(f::kNoteSchema));
        EXPECT_TRUE(result.ok) << joined(result.messages);
    }
}

TEST(FiscalXml, TextsAreCleanedAndEscaped) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Cases: runs of blanks collapse and the ends are trimmed; CR, LF and tab become blanks;
    // accented letters are kept; several multi-byte punctuation marks become the ASCII shown;
    // characters outside the layout and invalid bytes are dropped; NUL becomes a blank; control
    // bytes alone clean to an empty string.
    for (const Case& c : std::vector<Case>{
             {"  Camiseta   azul  ", "Camiseta azul"},
             {"linha 1\r\nlinha 2\tfim\n", "linha 1 linha 2 fim"},
             {"P\xC3\xA3o de a\xC3\xA7\xC3\xBA"
              "car",
              "P\xC3\xA3o de a\xC3\xA7\xC3\xBA"
              "car"},  // kept
             {"A\xE2\x80\x93"
              "B \xE2\x80\x9C"
              "x\xE2\x80\x9D"
              " \xE2\x80\xA6",
              "A-B \"x\" ..."},
             {"caf\xC3\xA9 \xF0\x9F\x98\x80 bom", "caf\xC3\xA9 bom"},  // an emoji is outside the layout
             {std::string("a\x00"
                          "b",
                          3),
              "a b"},
             {"ok\xFF\xFE"
              "fim",
              "okfim"},  // bytes that are not UTF-8
             {" \x01\x02 ", ""},
         }) {
        EXPECT_EQ(f::cleanText(c.in), c.out) << c.in;
    }

    f::Note note = sampleNfce();
    note.infNFe.emit.xFant = "  \n ";  // optional and empty after cleaning: left out
    // All five XML special characters are escaped, and the leading blank and trailing newline are
    // removed.
    note.infNFe.det[0].prod.xProd = " Tom & Jerry <\"edição\"> 'especial'\n";
    note.infNFe.infAdic->infCpl = "Linha 1\nLinha 2\n";
    const std::string xml = signedXml(note);
    EXPECT_FALSE(has(xml, "xFant"));
    EXPECT_EQ(element(xml, "xProd"), "Tom &amp; Jerry &lt;&quot;edição&quot;&gt; &apos;especial&apos;");
    // Inner newlines become blanks and the trailing one is trimmed.
    EXPECT_EQ(element(xml, "infCpl"), "Linha 1 Linha 2");
    const f::ValidationResult result = f::validate(xml, schemaFile(f::kNoteSchema));
    EXPECT_TRUE(result.ok) << joined(result.messages);
}

TEST(FiscalXml, LoadingKeepsTheTextAsItIs) {
    // A signed note with its own spacing and an nfeProc around it: nothing may be regenerated.
    const f::Note note = sampleNfe();
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" +
        signedXml(note) + "\n  <protNFe versao=\"4.00\"/></nfeProc>";
    // loadNote returns the input byte for byte, including the declaration, spacing and nfeProc
    // wrapper. It also reads the Id, the key without its prefix, the model and the emission type
    // from it.
    const f::LoadedNote loaded = f::loadNote(text);
    EXPECT_EQ(loaded.xml, text);
    EXPECT_EQ(loaded.Id, note.infNFe.Id);
    EXPECT_EQ(loaded.chave, note.infNFe.Id.substr(3));
    EXPECT_EQ(loaded.mod, 55);
    EXPECT_EQ(loaded.tpEmis, 1);

    // Each bad text throws runtime_error: empty text, unclosed tags, an infNFe with an Id but no
    // content, and an NFe without an infNFe.
    for (const std::string bad : {"", "<NFe><infNFe>", "<NFe><infNFe Id=\"NFe123\"/></NFe>", "<NFe/>"})
        EXPECT_THROW(f::loadNote(bad), std::runtime_error) << bad;
}

// Every text the note carries is cut to its element's length in the schema, counted in
// characters: a note whose texts are all too long still passes the schema, and an accented text
// is never cut inside a letter.
TEST(FiscalXml, TextsAreCutToTheirElementsLength) {
    // 600 characters: the 85 indices with i % 7 == 6 are blanks, and the other 515 are two-byte
    // letters, for 1115 bytes in all.
    const std::string longo = [] {
        std::string t;
        for (int i = 0; i < 600; ++i)
            t += i % 7 == 6 ? " " : "\xC3\xA7";  // "ç", two bytes, and a blank now and then
        return t;
    }();
    const std::string textoCpl(6000, 'x');
    for (f::Note note : {sampleNfce(), sampleNfe()}) {
        f::InfNFe& inf = note.infNFe;
        inf.ide.natOp = std::string(59, 'a') + " bbb";
        inf.ide.verProc = longo;
        // An NFC-e sample may have no recipient, so the null entry is skipped.
        for (f::Endereco* e : {&inf.emit.enderEmit, inf.dest ? &*inf.dest->enderDest : nullptr}) {
            if (!e) continue;
            e->xLgr = e->nro = e->xCpl = e->xBairro = e->xMun = longo;
        }
        inf.emit.xNome = inf.emit.xFant = longo;
        if (inf.dest) inf.dest->xNome = inf.dest->email = longo;
        for (f::Det& d : inf.det) {
            d.prod.cProd = d.prod.xProd = d.prod.uCom = d.prod.uTrib = d.prod.xPed = longo;
            d.infAdProd = longo;
        }
        for (f::DetPag& p : inf.pag.detPag)
            p.xPag = longo;
        // The billing group and its invoice may be absent, and only a present invoice is changed.
        if (inf.cobr && inf.cobr->fat) inf.cobr->fat->nFat = longo;
        f::Vol vol;
        vol.esp = vol.marca = vol.nVol = longo;
        inf.transp.vol.push_back(vol);
        inf.infAdic->infCpl = textoCpl;
        inf.infAdic->obsCont.push_back({longo, longo});
        inf.infRespTec->xContato = longo;
        const std::string xml = signedXml(note);
        const f::ValidationResult result = f::validate(xml, schemaFile(f::kNoteSchema));
        EXPECT_TRUE(result.ok) << joined(result.messages);

        // 120 characters of xProd, made of two-byte letters and blanks, ending on a whole letter.
        const std::string xProd = element(xml, "xProd");
        // Index 119 gives 119 % 7 == 0, which is a letter, so a cut at 120 characters ends on the
        // whole two-byte "ç".
        EXPECT_EQ(characters(xProd), 120u) << xProd;
        EXPECT_EQ(xProd.substr(xProd.size() - 2), "\xC3\xA7");
        EXPECT_EQ(characters(element(xml, "uCom")), 6u);
        EXPECT_EQ(element(xml, "infCpl").size(), 5000u);
        // A cut that ends on a blank drops it: the schema's texts never end in one.
        EXPECT_EQ(element(xml, "natOp"), std::string(59, 'a'));
    }
}

// The layout's rules for the totals, read from the written note: each total that adds up the
// items, and vNF by the layout's sum of them.
TEST(FiscalXml, TotalsAddUpFromTheItems) {
    using Textos = std::vector<std::string>;
    // Consistent samples give an empty list. Each mismatch yields one message with comma-decimal
    // amounts.
    EXPECT_EQ(f::checkTotals(signedXml(sampleNfce())), Textos{});
    EXPECT_EQ(f::checkTotals(signedXml(sampleNfe())), Textos{});

    f::Note note = sampleNfe();
    // Only the item changes, so vProd is 60,00 against 60,01, and vNF, which follows the same
    // items, is 62,50 against 62,51.
    note.infNFe.det[1].prod.vProd = money("50.01");
    EXPECT_EQ(f::checkTotals(signedXml(note)),
              (Textos{"Total vProd 60,00 difere da soma dos itens 60,01",
                      "Total da nota (vNF) 62,50 difere da soma dos itens pela regra do leiaute 62,51"}));

    // Tax substitution enters vNF from the item's own group.
    note = sampleNfe();
    // The ST amount of a CST 10 item counts toward vST and vNF: 62,50 + 0,36 = 62,86. Setting both
    // totals to match clears the messages.
    f::Icms& icms = note.infNFe.det[0].imposto.ICMS;
    icms.CST = "10";
    icms.vBCST = money("12.00");
    icms.pICMSST = money("18");
    icms.vICMSST = money("0.36");
    EXPECT_EQ(f::checkTotals(signedXml(note)),
              (Textos{"Total vST 0,00 difere da soma dos itens 0,36",
                      "Total da nota (vNF) 62,50 difere da soma dos itens pela regra do leiaute 62,86"}));
    note.infNFe.total.ICMSTot.vST = money("0.36");
    note.infNFe.total.ICMSTot.vNF = money("62.86");
    EXPECT_EQ(f::checkTotals(signedXml(note)), Textos{});
    // The approximate taxes, when stated, add up from the items too.
    note = sampleNfce();
    // A stated item vTotTrib of 1,11 against a total of 1,12 gives one message, and equal values
    // give none.
    note.infNFe.det[0].imposto.vTotTrib = money("1.11");
    note.infNFe.total.ICMSTot.vTotTrib = money("1.12");
    EXPECT_EQ(f::checkTotals(signedXml(note)), Textos{"Total vTotTrib 1,12 difere da soma dos itens 1,11"});
    note.infNFe.total.ICMSTot.vTotTrib = money("1.11");
    EXPECT_EQ(f::checkTotals(signedXml(note)), Textos{});
}
