// La fiche société : lue par tous, modifiée par l'administrateur seul.
#include "app/application.hpp"
#include "app/core/administration.hpp"
#include "app/core/securite.hpp"
#include "app/texte.hpp"

namespace suite {

namespace {

// The order must match the placeholders of the UPDATE in societe, with assujetti_tva pushed last.
constexpr const char* CHAMPS_TEXTE[] = {"raison_sociale", "forme_juridique", "nif", "stat", "rcs",
                                        "adresse", "ville", "telephone", "email"};

Reponse page(Requete& rq) {
  // The company is the single row with id 1; its TVA flag becomes a boolean for the template.
  auto assujettie = rq.db().valeur("SELECT assujetti_tva FROM societe WHERE id = 1") == 1;
  return rq.rendre("core/societe.html", {{"titre", "Société"}, {"societe_assujettie", assujettie}});
}

}  // namespace

Reponse societe(Requete& rq) {
  if (rq.methode == "GET") return page(rq);
  // Everyone reaching the route can read the page, but only the administrator may post.
  if (!est_admin(rq)) {
    rq.flash("erreur", "Seul un administrateur peut modifier la fiche société.");
    return redirection(rq.url_for("core.societe"));
  }
  if (nettoyer(rq.form.get("raison_sociale")).empty()) {
    rq.flash("erreur", "La raison sociale est obligatoire.");
    // A missing raison sociale renders the page again without saving and without redirecting.
    return page(rq);
  }
  Params valeurs;
  for (auto champ : CHAMPS_TEXTE) valeurs.push_back(nettoyer(rq.form.get(champ)));
  valeurs.push_back(rq.form.coche("assujetti_tva") ? 1 : 0);
  rq.db().executer(
      "UPDATE societe SET raison_sociale = ?, forme_juridique = ?, nif = ?, stat = ?, rcs = ?, "
      "adresse = ?, ville = ?, telephone = ?, email = ?, assujetti_tva = ?, "
      "modifie_le = datetime('now') WHERE id = 1",
      valeurs);
  audit(rq, "modif_societe");
  rq.flash("ok", "Fiche société enregistrée.");
  return redirection(rq.url_for("core.societe"));
}

}  // namespace suite
