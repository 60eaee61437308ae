/*
 * Lays out the mirrored A4 sale document. Espelhado keeps the document, the settings and two
 * flags. montar builds one Section (title, column header, rows, totals) and attaches it as the
 * "itens" subreport under a 26-high spacer band. It then feeds the layout one record per copy,
 * each holding its own list of row records. Every copy record and row record carries "copia",
 * which segundaCopia reads to show the second-copy-only columns. krano selects columns, totals and
 * how date errors are handled. valores_ zeroes the per-item values.
 */
#include "printing/relatorios/dav_espelhado.h"

#include <QString>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report.h"
#include "printing/texto_impressao.h"

namespace pdv::printing {

namespace fmt = platform::format;
namespace rpt = platform::report;
using platform::json::Array;
using platform::json::Object;

namespace {

// A copy holds this many rows when the document fits in two copies on one page.
constexpr int kLinhasPorCopia = 16;

QString q(const std::string& texto) {
    return QString::fromStdString(texto);
}

rpt::Band banda(double altura) {
    rpt::Band b;
    b.height = altura;
    return b;
}

const rpt::Font kTitulo{"Arial", 12, true};
const rpt::Font kTexto{"Arial", 8};
// The small font of every column and the memo.
const rpt::Font kColuna{"Arial", 7};  // the printer's condensed font on paper

// The reference and location columns of the variant show on its second copy only.
bool segundaCopia(const rpt::Context& c) {
    // A context with no current row counts as not the second copy, so the column stays hidden.
    return c.row && c.row->number("copia") > 1;
}

// A right-aligned label ending at that edge.
rpt::Item direita(QString nome, double fim, double largura, double y, double altura, rpt::Expr texto,
                  rpt::Font fonte = kColuna) {
    // The left edge is fim - largura. For example, SubTotal with fim 748 and width 60 starts at
    // 688.
    return rpt::Item::label(std::move(nome), fim - largura, y, largura, altura, std::move(texto),
                            std::move(fonte), rpt::Align::Right);
}

class Espelhado {
  public:
    // itens_ refers to the document's own array, and n_ is counted once here. The document must
    // outlive the object and keep its items unchanged until montar returns.
    Espelhado(Object& documento, const AjustesDav& ajustes, bool krano, bool valores)
        : doc_(documento),
          a_(ajustes),
          krano_(krano),
          valores_(valores),
          itens_(documento.arr("itens")),
          n_(int(itens_.size())) {}

    rpt::Document montar() {
        rpt::Report r;
        r.title = "Tobrik Sistemas";
        // A4 portrait, with margins of 5 on the left and right and 0 on the top and bottom.
        r.page = rpt::PageSettings::a4Portrait().margins(5, 0, 5, 0);
        auto copia = std::make_shared<rpt::Section>();
        copia->title = titulo();
        copia->columnHeader = cabecalhoColunas();
        copia->detail = detalhe();
        copia->summary = totais();
        // The body's own detail is only a 26-high spacer. Each copy's content comes from the
        // "itens" subreport.
        r.body.detail = banda(26);  // the spacer before each copy
        r.body.subReports.push_back({"itens", copia});

        // At most 16 items: two copies of 16 rows each; more: one copy of every item.
        const bool longa = n_ > kLinhasPorCopia;
        rpt::Rows copias;
        for (int c = 1; c <= (longa ? 1 : 2); ++c) {
            rpt::Record registro;
            registro.fields["copia"] = c;
            rpt::Rows& linhas = registro.lists["itens"];
            // In the two-copy case, indexes past the last item still produce rows. linha returns
            // those rows blank, so both copies stay 16 rows tall.
            for (int i = 0; i < (longa ? n_ : kLinhasPorCopia); ++i)
                linhas.push_back(linha(i, c));
            copias.push_back(std::move(registro));
        }
        return rpt::layout(r, copias);
    }

  private:
    rpt::Band titulo() {
        Object& empresa = doc_.obj("empresa");
        Object& cliente = doc_.obj("cliente");
        std::string emissao;
        // In the krano variant a date that does not read propagates its exception. The default
        // variant catches it and prints "Data: Falhou " instead.
        if (krano_) {
            emissao = "Data: " + DataEmissaoDav(doc_);
        } else {
            try {
                emissao = "Data: " + DataEmissaoDav(doc_);
            } catch (const std::exception&) {
                emissao = "Data: Falhou ";
            }
        }
        std::string complemento;
        // Only the default variant adds the complement, in parentheses after the number, for
        // example "Rua A,10(Fundos) ,Centro".
        if (!krano_ && !cliente.str("complemento").empty())
            complemento = "(" + cliente.str("complemento") + ") ";

        rpt::Band b = banda(120);
        b.add(rpt::Item::rect(0, 0, 748, 63));
        const QImage logo = LogoDav(a_.logo);
        if (!logo.isNull()) b.add(rpt::Item::picture("RLImage2", 4, 4, 69, 55, logo));
        b.add(rpt::Item::label("lEmpresa", 88, 8, 650, 20, q(empresa.str("fantasia")), kTitulo));
        b.add(rpt::Item::label("lEndereco", 88, 34, 650, 14,
                               q(empresa.str("endereco") + "," + empresa.str("numero") + "," +
                                 empresa.str("bairro") + " " + empresa.str("telefone")),
                               kTexto));
        b.add(rpt::Item::label("lEmissao", 88, 67, 172, 13, q(emissao), kTexto));
        b.add(rpt::Item::label("lVendedor", 264, 67, 172, 13, q(VendedorDav(doc_)), kTexto));
        b.add(rpt::Item::label("lEmissao9", 440, 67, 172, 13, "Unidade :", kTexto));
        // The series is padded to three digits. For example, "ORC", series 1 and document "57"
        // give "ORC:  001/57". A serie_id that is not a number raises.
        b.add(rpt::Item::label(
            "lTipoRelatorio", 616, 67, 132, 13,
            q(doc_.str("n_modelo_documento_abreviado") + ":  " +
              FormatarInteiro(doc_.integer("serie_id"), "000") + "/" + doc_.str("documento")),
            kTexto));
        b.add(rpt::Item::label("lClienteRazao", 0, 81, 748, 13, q(ClienteNomeDav(doc_)), kTexto));
        b.add(rpt::Item::label("lClienteEndereco", 0, 94, 748, 13,
                               q("Endereco: " + cliente.str("endereco") + "," + cliente.str("numero") +
                                 complemento + "," + cliente.str("bairro")),
                               kTexto));
        b.add(rpt::Item::label("lClienteCidade", 0, 107, 748, 13,
                               q("Cidade: " + cliente.str("cidade") + "," + cliente.str("uf") +
                                 " Telefone: " + cliente.str("fone")),
                               kTexto));
        return b;
    }

    // The captions repeat the detail columns' edges and widths, so captions and values line up.
    rpt::Band cabecalhoColunas() const {
        rpt::Band b = banda(16);
        b.add(rpt::Item::label("", 3, 2, 44, 12, "Codigo", kColuna));
        if (krano_) {
            rpt::Item referencia =
                rpt::Item::label("displayReferencia", 48, 2, 60, 12, "Referencia", kColuna);
            // The visible predicate is checked per copy, so the reference caption appears only on
            // copy 2. A long document has only copy 1, so it never shows there.
            referencia.visible = segundaCopia;
            b.add(std::move(referencia));
            b.add(direita("", 182, 30, 2, 12, "Qtde"));
            b.add(direita("", 203, 20, 2, 12, "UN"));
            b.add(rpt::Item::label("", 208, 2, 323, 12, "Descrição", kColuna));
            rpt::Item localizacao = direita("displayLocalizacao", 620, 85, 2, 12, "Localizacao");
            localizacao.visible = segundaCopia;
            b.add(std::move(localizacao));
        } else {
            b.add(direita("", 107, 50, 2, 12, "Qtde"));
            b.add(direita("", 134, 24, 2, 12, "UN"));
            b.add(rpt::Item::label("", 139, 2, 341, 12, "Descrição", kColuna));
            b.add(direita("", 536, 54, 2, 12, "S/Desconto"));
            b.add(direita("", 610, 70, 2, 12, "ALiq %"));
        }
        b.add(direita("", 684, 70, 2, 12, "V. Unitario"));
        b.add(direita("", 748, 60, 2, 12, "SubTotal"));
        b.add(rpt::Item::line(0, 15, 748, 15));
        return b;
    }

    // The krano product column is 146 wide because linha appends " =>" and the reference to it on
    // copy 2. It covers the space under the "Referencia" caption, which has no field of its own.
    rpt::Band detalhe() const {
        rpt::Band b = banda(14);
        const auto f = [](const char* nome) { return rpt::field(nome); };
        if (krano_) {
            b.add(rpt::Item::label("lProdutoID", 3, 1, 146, 11, f("lProdutoID"), kColuna));
            b.add(direita("lQuantidade", 182, 32, 1, 11, f("lQuantidade")));
            b.add(direita("lUnidadeMedida", 203, 20, 1, 11, f("lUnidadeMedida")));
            b.add(rpt::Item::label("lDescricao", 208, 1, 323, 11, f("lDescricao"), kColuna));
            rpt::Item localizacao = direita("lLocalizacao", 620, 85, 1, 11, f("lLocalizacao"));
            localizacao.visible = segundaCopia;
            b.add(std::move(localizacao));
        } else {
            b.add(rpt::Item::label("lProdutoID", 3, 1, 44, 11, f("lProdutoID"), kColuna));
            b.add(direita("lQuantidade", 107, 50, 1, 11, f("lQuantidade")));
            b.add(direita("lUnidadeMedida", 134, 24, 1, 11, f("lUnidadeMedida")));
            b.add(rpt::Item::memo("lDescricao", 139, 1, 341, 12, f("lDescricao"), kColuna));
            b.add(direita("lUnitario", 536, 54, 1, 11, f("lUnitario")));
            b.add(direita("lDescontoAliquota", 610, 70, 1, 11, f("lDescontoAliquota")));
        }
        b.add(direita("lUnitarioFinal", 684, 70, 1, 11, f("lUnitarioFinal")));
        b.add(direita("lSubTotal", 748, 60, 1, 11, f("lSubTotal")));
        return b;
    }

    // Row i of a copy: blank past the last item.
    rpt::Record linha(int i, int copia) {
        rpt::Record r;
        r.fields["copia"] = copia;
        // A blank row still carries "copia", so segundaCopia gives the same answer for it as for
        // the filled rows.
        if (i >= n_) return r;
        Object& item = itens_[std::size_t(i)].asObject();
        QString produto = q(item.str("produto_id"));
        if (krano_ && copia >= 2) {
            // The reference is cut to 20 characters after the product id. Only the krano variant
            // sets a location, and only on the second copy.
            produto += " =>" + q(item.str("referencia")).left(20);
            r.fields["lLocalizacao"] = q(item.str("localizacao"));
        }
        r.fields["lProdutoID"] = produto;
        // The quantity goes through the percentage mask, not the value mask.
        r.fields["lQuantidade"] = q(a_.pct(item.number("quantidade")));
        r.fields["lUnidadeMedida"] = q(item.str("medida_descricao"));
        r.fields["lDescricao"] =
            q(krano_ ? item.str("descricao") : item.str("descricao") + " " + item.str("n_marca"));
        // Without unit values, a zero is formatted in place of each value, so the columns still
        // print a number.
        r.fields["lUnitarioFinal"] = q(a_.unit(valores_ ? item.number("valor_final") : 0));
        r.fields["lSubTotal"] = q(a_.amount(valores_ ? item.number("vl_produtos") : 0));
        if (!krano_) {
            r.fields["lUnitario"] = q(a_.unit(valores_ ? item.number("valor_unitario") : 0));
            r.fields["lDescontoAliquota"] = q(a_.pct(valores_ ? item.number("aliq_desconto") : 0));
        }
        return r;
    }

    // The totals beside the additional data, then the print footer.
    rpt::Band totais() {
        // The band heights leave room for the totals below. For krano, the totals run from y = 4
        // through four rows to 56, the rule adds 5, and three more rows reach 100, within 104. For
        // the default variant, the extra ICMS ST row takes the totals to 113, within 129.
        const double altura = krano_ ? 104 : 129;
        rpt::Band b = banda(altura);
        std::vector<std::string> memo = LinhasCondicaoDav(doc_);
        for (auto& v : doc_.arr("dados_crediario")) {
            Object& parcela = v.asObject();
            memo.push_back("Parc: " + NumeroParcelaDav(parcela) + " Vencimento: " +
                           VencimentoParcelaDav(parcela) + " Valor : " + a_.money(parcela.number("valor")));
        }
        QStringList linhas;
        for (const std::string& l : memo)
            linhas << q(l);
        // The memo takes the band's height, and the band grows only when its lines need more.
        b.add(rpt::Item::memo("lDadosAdicionais", 0, 4, 406, altura - 8, linhas.join('\n'), kColuna));

        // The totals as money; the sums and the difference with the checked sum of money.
        const std::optional<fmt::Centesimos4> nota = DinheiroDav(doc_, "total_nota");
        const std::optional<fmt::Centesimos4> entrada = DinheiroDav(doc_, "total_entrada");
        // "Outros" is only total_outras_despesas in krano. Otherwise it is the checked sum with
        // total_acrescimo, and it is empty if either value does not fit.
        const std::optional<fmt::Centesimos4> outros =
            krano_ ? DinheiroDav(doc_, "total_outras_despesas")
                   : fmt::somaSeCouber(DinheiroDav(doc_, "total_acrescimo"),
                                       DinheiroDav(doc_, "total_outras_despesas"));
        double y = 4;
        // Each call adds a right-aligned caption ending at 640 and its value ending at 748, then
        // moves down 13.
        auto valor = [&](const char* rotulo, const char* nome, std::optional<fmt::Centesimos4> v,
                         bool negritoRotulo = false, bool italico = false, bool negritoValor = false) {
            b.add(direita("", 640, 220, y, 13, rotulo, rpt::Font{"Arial", 8, negritoRotulo, italico}));
            b.add(direita(nome, 748, 104, y, 13, q(a_.dinheiro(v)), rpt::Font{"Arial", 8, negritoValor}));
            y += 13;
        };
        valor("Total S/Desc :", "lTotalBruto", TotalBrutoDav(doc_));
        valor("Total Desconto :", "lTotalDesconto", DinheiroDav(doc_, "total_desconto"));
        if (!krano_) valor("ICMST ST:", "lTotalICMSST", DinheiroDav(doc_, "total_icms_st"));
        valor("Frete :", "lTotalFrete", DinheiroDav(doc_, "total_frete"));
        valor("Outros :", "lTotalOutros", outros);
        b.add(rpt::Item::line(480, y + 2, 748, y + 2));
        y += 5;
        valor("TOTAL NOTA :", "ltotalNota", nota, true, true, true);
        valor("Total Entrada :", "lTotalEntrada", entrada);
        // The amount to pay is nota minus entrada with the checked difference. It is empty, and
        // prints "Valor Invalido", when either value is empty or the result does not fit.
        valor("Total Pagar :", "lTotalPagar", fmt::diferencaSeCouber(nota, entrada), true, false, true);

        // The print footer is a child of the totals band, so it follows the totals once per copy.
        rpt::Band rodape = banda(16);
        rodape.add(rpt::Item::label("lRodape", 3, 2, 745, 12, q(a_.rodape), kColuna));
        b.children.push_back(std::move(rodape));
        return b;
    }

    Object& doc_;
    const AjustesDav& a_;
    bool krano_, valores_;
    Array& itens_;
    int n_;
};

}  // namespace

rpt::Document MontarDavEspelhado(Object& documento, const AjustesDav& ajustes, bool krano,
                                 bool valoresUnitarios) {
    return Espelhado(documento, ajustes, krano, valoresUnitarios).montar();
}

// The session is read and the unit-values question asked before any layout, so the operator's
// answer applies to every copy.
void ImprimirDavEspelhado(Object& documento, bool direto, bool krano) {
    const AjustesDav ajustes = ajustesDavDaSessao();
    const bool valores = PerguntarValoresUnitarios(documento);
    ImprimirRelatorioDav(MontarDavEspelhado(documento, ajustes, krano, valores), direto);
}

}  // namespace pdv::printing
