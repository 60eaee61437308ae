// The sample shop: the data set the sample back office serves (table definitions, rows, the
// accounts that may register a terminal) and the first-import script made from it. The same shop
// can be grown with N generated products for benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.h"

namespace pdv::test {

// A back-office account: the e-mail and password used for Basic authorisation at terminal
// registration and at the token request, and the companies it may register terminals for.
struct SampleAccount {
    std::string email;
    std::string password;
    std::vector<int64_t> companies;  // empresa ids; more than one makes registration answer 202
};

struct ScriptOptions {
    int64_t extraProducts = 0;  // generated products added after the sample ones
    uint64_t seed = 1;          // the generated products depend only on this and the count
    std::string terminalToken;  // the terminal whose parameters the script writes into quv_pdv
};

class SampleShop {
  public:
    // Loads data/sample: ddl.json, rows/<table>.json, accounts.json.
    explicit SampleShop(const std::filesystem::path& dataDir);

    // The structure as the back office serves it: [{"item": table, "ddl": [{"column_name",
    // "data_type"}, ...]}, ...], in creation order.
    const platform::json::Array& ddl() const { return ddl_; }
    // One table's column array; nullptr when the shop has no such table.
    const platform::json::Array* columns(std::string_view table) const;
    // The rows of one table (empty when none).
    const platform::json::Array& rows(std::string_view table) const;
    const std::vector<SampleAccount>& accounts() const { return accounts_; }
    // The company rows (table empresa).
    const platform::json::Array& companies() const { return rows("empresa"); }

    // Columns the terminal adds by itself when it creates a table from the structure (they are not
    // in ddl(), or the CREATE TABLE would name them twice): {name, SQL type}.
    static std::vector<std::pair<std::string, std::string>> terminalColumns(std::string_view table);
    // The column names an INSERT into the table may use: the structure's, then the terminal's own.
    std::vector<std::string> insertColumns(std::string_view table) const;

    // Writes the first-import script: for every table with rows, in ddl order, multi-row
    // INSERT statements (at most 200 rows each, values as SQL literals, quotes doubled), then
    // the generated products, then one UPDATE of quv_pdv with the terminal's parameters.
    // Streams: memory does not grow with extraProducts.
    //
    // A generated product has the shape of the sample ones: its company link, its stock in the
    // terminal's location and a price in every active price table of the company; a share of them
    // come in variants of size and colour (with their grade rows and stock by variant), carry a
    // quantity price, a club price, a cashback rate or a price that allows no discount, join one
    // of the running campaigns or ignore campaigns, are sold by the kilogram with a scale code (the
    // id in six digits, in gtin_interno), or are kits of three products generated just before.
    // Their NCMs are those of the sample's tax rules.
    void writeScript(std::ostream& out, const ScriptOptions& options) const;

  private:
    platform::json::Array ddl_;
    std::vector<std::pair<std::string, platform::json::Array>> rows_;
    std::vector<SampleAccount> accounts_;
};

}  // namespace pdv::test
