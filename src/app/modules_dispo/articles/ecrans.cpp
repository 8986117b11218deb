// La liste des articles (1000 au plus), la fiche d'un article et les catégories.
#include <sqlite3.h>

#include "app/application.hpp"
#include "app/core/securite.hpp"
#include "app/identifiants.hpp"
#include "app/modules_dispo/articles/articles.hpp"
#include "app/modules_dispo/articles/ecrans.hpp"
#include "app/texte.hpp"

namespace suite::articles {

using json = nlohmann::json;

namespace {

// Caps the list query; liste compares the row count with this value to tell the template that the
// result may be cut off (plafond_atteint).
constexpr int LIMITE_LISTE = 1000;
// verifier checks this limit in characters, not bytes, so an accented code is not penalised for
// its multi-byte encoding.
constexpr int LONGUEUR_CODE = 30;

// Rows come back in display order (ordre, then nom). Each row gets a boolean choisie, true only
// for the id equal to choisie, so the template can preselect it. With actives_seulement,
// deactivated categories are left out.
std::vector<json> categories_triees(Connexion& db, bool actives_seulement, const std::string& choisie) {
  auto liste = db.lignes(std::string("SELECT * FROM article_categories") +
                         (actives_seulement ? " WHERE actif = 1" : "") + " ORDER BY ordre, nom");
  for (auto& c : liste) c["choisie"] = c["id"] == choisie;
  return liste;
}

// Builds the filter step by step. An empty categorie or an empty q adds no condition, and "WHERE
// 1" lets each optional clause start with AND. The libellé matches anywhere, but the code matches
// only as a prefix.
std::vector<json> chercher(Connexion& db, const std::string& categorie, const std::string& q) {
  std::string sql =
      "SELECT a.*, c.nom AS categorie FROM articles a LEFT JOIN article_categories c ON c.id = a.categorie_id "
      "WHERE 1";
  Params params;
  if (!categorie.empty()) {
    sql += " AND a.categorie_id = ?";
    params.push_back(categorie);
  }
  if (!q.empty()) {
    sql += " AND (a.libelle LIKE ? OR a.code LIKE ?)";
    params.push_back(motif_contient(q));
    params.push_back(motif_commence(q));
  }
  // Active articles come first. Within them, articles without a category come before categorised
  // ones, because IS NOT NULL is 0 for them. Categorised articles then follow the category list
  // order, then libellé.
  sql += " ORDER BY a.actif DESC, a.categorie_id IS NOT NULL, c.ordre, c.nom, a.libelle LIMIT " +
         std::to_string(LIMITE_LISTE);
  auto lignes = db.lignes(sql, params);
  for (auto& l : lignes) {
    // Computed for display only; for example, 12000 TTC at 20 gives 10000 HT.
    l["prix_ht"] = prix_ht(l["prix_ttc"], l["taux_tva"]);
    l["inactif"] = l["actif"] == 0;
  }
  return lignes;
}

// Une colonne texte qui peut être nulle (catégorie absente).
std::string texte_ou_vide(const json& ligne, const char* cle) {
  // A missing key, or a null or non-text value, gives an empty string, so no category is
  // preselected.
  return ligne.contains(cle) && ligne[cle].is_string() ? ligne[cle].get<std::string>() : "";
}

// Turns the checkbox columns into real booleans (1 or true counts as checked). It also adds
// service, which is true only when nature is "service", for the template.
json avec_cases(json f) {
  f = cases_en_booleens(std::move(f), {"vendu", "achete", "actif"});
  f["service"] = f["nature"] == "service";
  return f;
}

// Used both by GET and by a failed POST. art is the stored row, absent for a new article. f holds
// the values to show: the row, the defaults or the submitted form. Only active categories are
// offered, with f's categorie_id preselected.
Reponse formulaire(Requete& rq, const std::optional<json>& art, json f) {
  json contexte = {{"titre", art ? (*art)["code"].get<std::string>() + " — " + (*art)["libelle"].get<std::string>()
                                 : "Nouvel article"},
                   {"categories", categories_triees(rq.db(), true, texte_ou_vide(f, "categorie_id"))},
                   {"f", avec_cases(std::move(f))},
                   {"action", rq.cible}};
  if (art) contexte["art"] = *art;
  return rq.rendre("articles/fiche.html", contexte);
}

Reponse supprimer(Requete& rq, const json& art) {
  // The code is read first because the row is gone after a successful delete.
  const auto code = art["code"].get<std::string>();
  // supprimer_si_libre refuses rows still referenced elsewhere. The user is then sent back to the
  // same fiche, told to deactivate the article instead, and nothing is audited.
  if (!supprimer_si_libre(rq.db(), "DELETE FROM articles WHERE id = ?", {art["id"]})) {
    rq.flash("erreur", "Cet article est utilisé ailleurs (commandes, factures...) : désactivez-le plutôt.");
    return redirection(rq.url_for("articles.fiche", {{"aid", art["id"]}}));
  }
  audit(rq, "suppression_article", code);
  rq.flash("ok", "Article " + code + " supprimé.");
  return redirection(rq.url_for("articles.liste"));
}

// Holds the parsed form values. prix and taux are empty when the typed text was not a plain
// integer, and verifier reports that.
struct Saisie {
  std::string code, libelle, categorie;
  std::optional<int64_t> prix, taux;
};

Saisie lire(Requete& rq, const std::optional<json>& art) {
  Saisie s;
  s.code = nettoyer(rq.form.get("code"));
  // Upper-casing (ASCII letters only) makes "a12" and "A12" collide on the unique constraint. It
  // also lets typed codes match the A<digits> pattern that prochain_code counts.
  for (auto& c : s.code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An empty code keeps the stored code when editing, and takes the next automatic code when
  // creating.
  if (s.code.empty()) s.code = art ? (*art)["code"].get<std::string>() : prochain_code(rq.db());
  s.libelle = nettoyer(rq.form.get("libelle"));
  // An empty price means 0 and an empty VAT rate means 20. Text that is not only digits and blanks
  // gives no value.
  s.prix = _entier(rq.form.get("prix_ttc"), 0);
  s.taux = _entier(rq.form.get("taux_tva"), 20);
  s.categorie = rq.form.get("categorie_id");
  return s;
}

// Collects every problem rather than stopping at the first, so all messages are flashed together.
// Only the upper bound of the rate is checked, because _entier already refuses signs.
std::vector<std::string> verifier(Connexion& db, const Saisie& s) {
  std::vector<std::string> erreurs;
  if (s.libelle.empty()) erreurs.push_back("Indiquez le libellé.");
  if (longueur_utf8(s.code) > LONGUEUR_CODE) erreurs.push_back("Code trop long (30 caractères au plus).");
  if (!s.prix) erreurs.push_back("Prix invalide (Ariary sans décimale).");
  if (!s.taux || *s.taux > 100) erreurs.push_back("Taux de TVA invalide (0 à 100).");
  if (!s.categorie.empty() &&
      db.valeur("SELECT 1 FROM article_categories WHERE id = ? AND actif = 1", {s.categorie}).is_null())
    erreurs.push_back("Catégorie invalide.");
  return erreurs;
}

// Renvoie l'id de l'article, ou rien quand le code est déjà pris (la transaction est annulée).
std::optional<std::string> ecrire(Requete& rq, const std::optional<json>& art, const Saisie& s) {
  // Any nature other than "service" is stored as "bien". An empty unit becomes "unité", and an
  // empty category is stored as NULL.
  const auto nature = rq.form.get("nature") == "service" ? "service" : "bien";
  const auto unite = nettoyer(rq.form.get("unite"));
  // Values follow the SET order. The update appends actif and then the id for the WHERE clause.
  // The insert puts the new id in front to match its column list.
  Params valeurs = {s.code,  s.libelle,  s.categorie.empty() ? json() : json(s.categorie),
                    nature,  unite.empty() ? "unité" : unite, *s.prix, *s.taux,
                    rq.form.coche("vendu") ? 1 : 0, rq.form.coche("achete") ? 1 : 0};
  const auto id = art ? (*art)["id"].get<std::string>() : nouvel_id();
  try {
    if (art) {
      valeurs.push_back(rq.form.coche("actif") ? 1 : 0);
      valeurs.push_back(id);
      rq.db().executer("UPDATE articles SET code = ?, libelle = ?, categorie_id = ?, nature = ?, unite = ?, "
                       "prix_ttc = ?, taux_tva = ?, vendu = ?, achete = ?, actif = ?, "
                       "modifie_le = datetime('now') WHERE id = ?",
                       valeurs);
    } else {
      valeurs.insert(valeurs.begin(), id);
      rq.db().executer("INSERT INTO articles (id, code, libelle, categorie_id, nature, unite, prix_ttc, taux_tva, "
                       "vendu, achete) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       valeurs);
    }
  } catch (const SQLite::Exception& e) {
    // Only a unique-constraint failure, meaning a code already taken, is handled: the pending
    // changes are rolled back and the caller shows the form again. Any other database error
    // propagates.
    if (!est_violation(e, SQLITE_CONSTRAINT_UNIQUE)) throw;
    rq.db().rollback();
    return std::nullopt;
  }
  return id;
}

// Steps run in order: read, validate, write, commit. Only after the commit are the audit entry and
// the event issued, so listeners see an article that is already saved.
Reponse enregistrer(Requete& rq, const std::optional<json>& art) {
  auto s = lire(rq, art);
  if (auto erreurs = verifier(rq.db(), s); !erreurs.empty()) {
    for (const auto& e : erreurs) rq.flash("erreur", e);
    // The submitted form is shown again, with the checkbox names passed so their state is kept.
    return formulaire(rq, art, rq.formulaire_soumis({"vendu", "achete", "actif"}));
  }
  auto id = ecrire(rq, art, s);
  if (!id) {
    rq.flash("erreur", "Le code " + s.code + " est déjà utilisé.");
    return formulaire(rq, art, rq.formulaire_soumis({"vendu", "achete", "actif"}));
  }
  rq.db().commit();
  audit(rq, art ? "modif_article" : "creation_article", s.code + " " + s.libelle);
  annoncer(rq, "articles.article_enregistre", {{"article_id", *id}},
           "Article enregistré, mais un module n'a pas pu le prendre en compte : ");
  rq.flash("ok", "Article " + s.code + " enregistré.");
  return redirection(rq.url_for("articles.liste"));
}

}  // namespace

// The category filter comes from the query string. The full category list, inactive ones included,
// feeds the filter menu with the current choice marked.
Reponse liste(Requete& rq) {
  const auto categorie = rq.args.get("categorie");
  const auto q = nettoyer(rq.args.get("q"));
  auto lignes = chercher(rq.db(), categorie, q);
  const auto nb = lignes.size();
  return rq.rendre("articles/liste.html", {{"titre", "Articles"},
                                           {"articles", std::move(lignes)},
                                           {"categories", categories_triees(rq.db(), false, categorie)},
                                           {"a", {{"q", q}, {"categorie", categorie}}},
                                           {"nb", nb},
                                           {"plafond_atteint", nb == LIMITE_LISTE},
                                           {"peut_gerer", a_permission(rq, {"articles.gerer"})}});
}

// Serves both /nouveau (no aid) and /<aid>. An unknown aid redirects to the list with a message
// instead of showing an empty form.
Reponse fiche(Requete& rq) {
  std::optional<json> art;
  if (rq.params.count("aid")) {
    art = rq.db().ligne("SELECT * FROM articles WHERE id = ?", {rq.params.at("aid")});
    if (!art) {
      rq.flash("erreur", "Article introuvable.");
      return redirection(rq.url_for("articles.liste"));
    }
  }
  if (rq.methode == "GET") {
    // Defaults for a new article. categorie_id comes from the query string, so a link from a
    // filtered list can preselect it.
    json nouveau = {{"nature", "bien"}, {"unite", "unité"}, {"taux_tva", 20}, {"vendu", true},
                    {"achete", false},  {"actif", true},    {"categorie_id", rq.args.get("categorie")}};
    return formulaire(rq, art, art ? *art : nouveau);
  }
  // Deletion is possible only for an existing article whose form asks for it; any other POST
  // saves.
  if (art && rq.form.get("action") == "supprimer") return supprimer(rq, *art);
  return enregistrer(rq, art);
}

// GET lists every category with its article count. POST creates a category when the form's id is
// empty; otherwise it updates name, order and active flag. Every POST path redirects back to this
// page.
Reponse categories(Requete& rq) {
  if (rq.methode == "GET") {
    auto liste = rq.db().lignes(
        "SELECT c.*, (SELECT count(*) FROM articles a WHERE a.categorie_id = c.id) AS nb "
        "FROM article_categories c ORDER BY c.ordre, c.nom");
    for (auto& c : liste) c["est_actif"] = c["actif"] == 1;
    return rq.rendre("articles/categories.html", {{"titre", "Catégories d'articles"}, {"liste", liste}});
  }
  const auto retour = redirection(rq.url_for("articles.categories"));
  const auto nom = nettoyer(rq.form.get("nom"));
  if (nom.empty()) {
    rq.flash("erreur", "Indiquez le nom de la catégorie.");
    return retour;
  }
  // An empty or invalid order falls back to 0.
  const auto ordre = _entier(rq.form.get("ordre"), 0).value_or(0);
  try {
    if (auto id = rq.form.get("id"); !id.empty())
      rq.db().executer("UPDATE article_categories SET nom = ?, ordre = ?, actif = ? WHERE id = ?",
                       {nom, ordre, rq.form.coche("actif") ? 1 : 0, id});
    else
      rq.db().executer("INSERT INTO article_categories (id, nom, ordre) VALUES (?, ?, ?)", {nouvel_id(), nom, ordre});
    rq.db().commit();
  } catch (const SQLite::Exception& e) {
    // A unique violation is reported as a name that already exists; other errors propagate.
    if (!est_violation(e, SQLITE_CONSTRAINT_UNIQUE)) throw;
    rq.db().rollback();
    rq.flash("erreur", "La catégorie " + nom + " existe déjà.");
    return retour;
  }
  audit(rq, "categorie_article", nom);
  rq.flash("ok", "Catégorie " + nom + " enregistrée.");
  return retour;
}

}  // namespace suite::articles
