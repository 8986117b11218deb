// Règle de prix et numérotation des codes d'articles.
#include <cstdio>

#include "app/modules_dispo/articles/articles.hpp"

namespace suite::articles {

// Rounds half to even on the absolute value, then restores the sign so negative prices mirror
// positive ones. At 20: 9 TTC gives 900 / 120 = 7 remainder 60, an exact half with an odd
// quotient, so 8. 3 TTC gives 2 remainder 60, even, so it stays 2.
int64_t prix_ht(int64_t prix_ttc, int64_t taux_tva) {
  const bool negatif = prix_ttc < 0;
  const int64_t numerateur = (negatif ? -prix_ttc : prix_ttc) * 100;
  const int64_t denominateur = 100 + taux_tva;
  int64_t quotient = numerateur / denominateur;
  const int64_t double_reste = 2 * (numerateur % denominateur);
  if (double_reste > denominateur || (double_reste == denominateur && quotient % 2 == 1)) ++quotient;
  return negatif ? -quotient : quotient;
}

// Only codes of A followed by a digit count, and CAST keeps the leading digits, so A12x counts as
// 12. With A0041 as the highest the result is A0042, and with none it is A0001. Past 9999 the
// number simply grows wider.
std::string prochain_code(Connexion& db) {
  auto plus_grand = db.valeur(
      "SELECT coalesce(max(CAST(substr(code, 2) AS INTEGER)), 0) FROM articles WHERE code GLOB 'A[0-9]*'");
  char code[32];
  std::snprintf(code, sizeof code, "A%04lld", static_cast<long long>(plus_grand.get<int64_t>() + 1));
  return code;
}

}  // namespace suite::articles
