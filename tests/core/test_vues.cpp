// Filtres d'affichage, clé de tri et aide d'icône.
#include <gtest/gtest.h>

#include "app/vues.hpp"

namespace suite {
namespace {

using json = nlohmann::json;
// The narrow no-break space, U+202F, is the thousands separator montant is expected to insert.
const std::string F = "\u202F";

TEST(Filtres, Montant) {
  // A null or empty value gives an empty string. A fractional value, whether number or text, is
  // cut to its integer part: 1234.9 gives 1 234. Text that is not a number comes back unchanged.
  const std::pair<json, std::string> cas[] = {
      {json(), ""},          {"", ""},
      {0, "0"},              {1250000, "1" + F + "250" + F + "000"},
      {-1500, "-1" + F + "500"}, {"1234.9", "1" + F + "234"},
      {1234.9, "1" + F + "234"}, {"-999", "-999"},
      {"100000", "100" + F + "000"}, {"abc", "abc"},
  };
  for (const auto& [entree, attendu] : cas) EXPECT_EQ(montant(entree), attendu) << entree;
}

TEST(Filtres, DateFr) {
  // Only a full date is reordered to day/month/year, and any time part is dropped. A partial date
  // is returned as given.
  const std::pair<json, std::string> cas[] = {
      {"2026-09-23", "23/09/2026"}, {"2026-09-23 14:05:00", "23/09/2026"},
      {"2026-09", "2026-09"},       {json(), ""}, {"", ""},
  };
  for (const auto& [entree, attendu] : cas) EXPECT_EQ(date_fr(entree), attendu) << entree;
}

TEST(Filtres, SansAccent) {
  EXPECT_EQ(_sans_accent("Épicerie"), "epicerie");
  EXPECT_EQ(_sans_accent("Hôtel Été"), "hotel ete");
  EXPECT_EQ(_sans_accent("CRM"), "crm");
}

TEST(Vues, IconeEchappeNomEtClasse) {
  Vues vues;
  // Both the icon name and the class are hostile strings; each must come out HTML-escaped in its
  // own attribute.
  auto svg = vues.icone("x\"><script>", "a<b");
  EXPECT_NE(svg.find("class=\"icone a&lt;b\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("#x&quot;&gt;&lt;script&gt;\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("aria-hidden=\"true\" focusable=\"false\""), std::string::npos);
  EXPECT_EQ(vues.icone("package").find("<svg class=\"icone \""), 0u);
}

TEST(Vues, FiltresDansUnGabarit) {
  Vues vues;
  // The message contains markup, which the template is expected to escape.
  auto html = vues.rendre("core/erreur.html", {{"code", 404}, {"titre", "T"}, {"message", "<b>m</b>"}});
  EXPECT_NE(html.find("&lt;b&gt;m&lt;/b&gt;"), std::string::npos) << html;
}

}  // namespace
}  // namespace suite
