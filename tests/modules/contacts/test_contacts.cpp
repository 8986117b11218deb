// Le module des contacts : lecture du formulaire, liste et recherche, fiche, suppression refusée
// quand le contact est utilisé, écouteur en échec.
#include <gtest/gtest.h>

#include "app/core/securite.hpp"
#include "app/modules_dispo/contacts/contacts.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::Navigateur;
using test::ServeurTest;

// The server runs with only the contacts module. sql runs a script of several statements in one
// call.
struct Annuaire : test::AvecModules {
  explicit Annuaire(test::OptionsServeur options = {}) : AvecModules({"contacts"}, std::move(options)) {}
  void sql(const std::string& texte) { s.db().executer_script(texte); }
};

TEST(LireFormulaire, NatureNomEtBlancs) {
  // Only the exact string "particulier" is kept; any other value, including a different case or an
  // empty one, becomes "societe".
  const std::pair<std::string, std::string> natures[] = {
      {"particulier", "particulier"}, {"Particulier", "societe"}, {"", "societe"}, {"autre", "societe"}};
  for (const auto& [saisie, attendue] : natures) {
    Champs f;
    // Values are trimmed, and a field that is not sent, such as ville, reads as an empty string.
    f.ajouter("nom", " Rakoto ");
    f.ajouter("nature", saisie);
    auto lu = contacts::lire_formulaire(f);
    EXPECT_EQ(lu.valeurs["nature"], attendue) << saisie;
    EXPECT_EQ(lu.valeurs["nom"], "Rakoto");
    EXPECT_EQ(lu.valeurs["ville"], "");
    EXPECT_TRUE(lu.erreurs.empty());
  }
  // An empty form yields exactly one error, the missing name.
  EXPECT_EQ(contacts::lire_formulaire(Champs{}).erreurs, std::vector<std::string>{"Indiquez le nom du contact."});
}

TEST(Contacts, CreationModificationEtNomObligatoire) {
  Annuaire a;
  auto p = a.nav.get("/contacts/nouveau");
  // On a new contact the client checkbox starts checked.
  EXPECT_TRUE(p.contient("id=\"est_client\" name=\"est_client\" value=\"1\" checked"));
  // A name of a single space fails once trimmed. The entered phone number is re-rendered and
  // nothing is stored.
  p = a.nav.post("/contacts/nouveau", {{"nom", " "}, {"telephone", "034"}});
  EXPECT_TRUE(p.contient("Indiquez le nom du contact."));
  EXPECT_TRUE(p.contient("value=\"034\""));
  EXPECT_EQ(a.s.db().valeur("SELECT count(*) FROM contacts"), 0);

  // est_client is sent with an empty value and is stored as 0: an empty value counts as unchecked.
  p = a.nav.post("/contacts/nouveau", {{"nom", " Rakoto Jean "}, {"nature", "particulier"}, {"telephone", " 034 00 "},
                                       {"est_fournisseur", "1"}, {"est_client", ""}});
  EXPECT_TRUE(a.nav.suivre(p).contient("Contact Rakoto Jean enregistré."));
  auto db = a.s.db();
  auto c = db.ligne("SELECT * FROM contacts");
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["nature"], "particulier");
  EXPECT_EQ((*c)["telephone"], "034 00");
  EXPECT_EQ((*c)["email"], "");
  EXPECT_EQ((*c)["est_client"], 0);
  EXPECT_EQ((*c)["est_fournisseur"], 1);

  const auto fiche = "/contacts/" + (*c)["id"].get<std::string>();
  a.nav.get(fiche);
  // The edit leaves out est_fournisseur and actif, so both become 0. Absent checkboxes reset flags
  // on edit too.
  a.nav.post(fiche, {{"nom", "Rakoto J."}, {"nature", "societe"}, {"est_client", "1"}});
  EXPECT_EQ(db.ligne("SELECT nom, nature, est_client, est_fournisseur, actif FROM contacts"),
            (json{{"nom", "Rakoto J."}, {"nature", "societe"}, {"est_client", 1}, {"est_fournisseur", 0}, {"actif", 0}}));
  // Creation and change are audited in order, each with the contact's name as its detail.
  EXPECT_EQ(db.valeur("SELECT group_concat(action || ':' || detail) FROM journal_audit"),
            "creation_contact:Rakoto Jean,modif_contact:Rakoto J.");
  // An unknown id redirects to a page carrying a flash error.
  EXPECT_TRUE(a.nav.suivre(a.nav.get("/contacts/inconnu")).contient("Contact introuvable."));
}

TEST(Contacts, RechercheFiltresOrdreEtPlafond) {
  Annuaire a;
  a.sql("INSERT INTO contacts (id, nom, telephone, nif, est_client, est_fournisseur, actif) VALUES "
        "('1', 'Zébu Sarl', '034 07 123', '', 1, 0, 1),"
        "('2', 'Ando', '032 11 222', '0712', 0, 1, 1),"
        "('3', 'Bako', '033 44', '1207', 1, 0, 1),"
        "('4', 'Aina', '034 07 999', '', 1, 0, 0),"
        "('5', 'Koto', '', '', 0, 0, 1)");
  // Finds each name as element text ">name<", sorts the hits by their position in the page and
  // returns them comma-separated in display order. Names that are absent are left out.
  auto noms = [&](const std::string& cible) {
    auto corps = a.nav.get(cible).corps;
    std::vector<std::string> trouves;
    for (auto nom : {"Zébu Sarl", "Ando", "Bako", "Aina", "Koto"}) {
      auto pos = corps.find(std::string(">") + nom + "<");
      if (pos != std::string::npos) trouves.push_back(std::to_string(pos) + ":" + nom);
    }
    std::sort(trouves.begin(), trouves.end(), [](const auto& x, const auto& y) { return std::stoul(x) < std::stoul(y); });
    std::string liste;
    for (auto& t : trouves) liste += (liste.empty() ? "" : ",") + t.substr(t.find(':') + 1);
    return liste;
  };
  EXPECT_EQ(noms("/contacts/"), "Ando,Bako,Koto,Zébu Sarl,Aina");  // les inactifs à la fin
  EXPECT_EQ(noms("/contacts/?q=07"), "Ando,Zébu Sarl,Aina");       // téléphone contient, NIF commence
  // The search on "07" matches phone 034 07 and NIF 0712 but not NIF 1207. Likewise role=client
  // keeps only client rows, with the inactive one still last.
  EXPECT_EQ(noms("/contacts/?role=client"), "Bako,Zébu Sarl,Aina");
  // "an" matches "Ando", so the name search ignores case; the role filter then narrows the result
  // to suppliers.
  EXPECT_EQ(noms("/contacts/?role=fournisseur&q=an"), "Ando");
  // An unknown role is ignored and the full list comes back.
  EXPECT_EQ(noms("/contacts/?role=autre"), "Ando,Bako,Koto,Zébu Sarl,Aina");

  // 600 contacts match the search; the list stops at 500 and shows the truncation notice.
  a.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO contacts (id, nom) SELECT 'x' || i, 'Masse ' || i FROM n");
  auto p = a.nav.get("/contacts/?q=Masse");
  EXPECT_TRUE(p.contient("500 contact(s) — seuls les 500 premiers sont affichés"));
}

TEST(Contacts, SuppressionRefuseeQuandLeContactEstUtilise) {
  Annuaire a;
  a.sql("INSERT INTO contacts (id, nom) VALUES ('c1', 'Utilisé'), ('c2', 'Libre');"
        "CREATE TABLE ventes_essai (contact_id TEXT REFERENCES contacts (id));"
        "INSERT INTO ventes_essai VALUES ('c1');");
  a.nav.get("/contacts/c1");
  auto p = a.nav.post("/contacts/c1", {{"action", "supprimer"}});
  // A refused deletion redirects back to the contact's own page.
  EXPECT_EQ(p.location(), "/contacts/c1");
  EXPECT_TRUE(a.nav.suivre(p).contient("Ce contact est utilisé ailleurs (écritures, commandes...) : désactivez-le plutôt."));
  p = a.nav.post("/contacts/c2", {{"action", "supprimer"}});
  EXPECT_TRUE(a.nav.suivre(p).contient("Contact Libre supprimé."));
  auto db = a.s.db();
  EXPECT_EQ(db.valeur("SELECT group_concat(id) FROM contacts"), "c1");
  // The audited detail of a deletion is the removed contact's name.
  EXPECT_EQ(db.valeur("SELECT detail FROM journal_audit WHERE action = 'suppression_contact'"), "Libre");
}

TEST(Contacts, EcouteurEnEchecLaisseLeContactEnregistre) {
  std::vector<std::string> annonces;
  Annuaire a({.preparer = [&](Application& app) {
    // Records the announced contact id, writes its own row, then throws.
    app.bus().ecouter("contacts.contact_enregistre", "", [&](Connexion& db, const json& charge) -> json {
      annonces.push_back(charge["contact_id"]);
      db.executer("INSERT INTO parametres (cle, valeur) VALUES ('trace', 'x')");
      throw std::runtime_error("compte collectif introuvable");
    });
  }});
  a.nav.get("/contacts/nouveau");
  auto page = a.nav.suivre(a.nav.post("/contacts/nouveau", {{"nom", "Rabe"}}));
  EXPECT_TRUE(page.contient("Contact enregistré, mais un module n&apos;a pas pu le prendre en compte : compte collectif introuvable"));
  EXPECT_TRUE(page.contient("Contact Rabe enregistré."));
  auto db = a.s.db();
  ASSERT_EQ(annonces.size(), 1u);
  EXPECT_EQ(db.valeur("SELECT id FROM contacts"), annonces[0]);
  // The contact is kept but the listener's own insert is not, so its work does not outlive its
  // failure.
  EXPECT_TRUE(db.valeur("SELECT valeur FROM parametres WHERE cle = 'trace'").is_null());
}

TEST(Contacts, ConsultationSansDroitDeGerer) {
  Annuaire a;
  // This role has contacts.acces only: the user can read the list but gets no link to the page, no
  // creation button and 403 on the page itself.
  a.sql("INSERT INTO roles (code, libelle) VALUES ('lecteur', 'Lecteur');"
        "INSERT INTO role_permissions VALUES ('lecteur', 'contacts.acces');"
        "INSERT INTO contacts (id, nom) VALUES ('c1', 'Rasoa')");
  auto nav = a.s.navigateur();
  a.s.connecter(nav, a.s.creer_utilisateur("lecteur", "lecteur"));
  auto p = nav.get("/contacts/");
  EXPECT_TRUE(p.contient("Rasoa"));
  EXPECT_FALSE(p.contient("/contacts/c1"));
  EXPECT_FALSE(p.contient("Nouveau contact"));
  EXPECT_EQ(nav.get("/contacts/c1").statut, 403);
}

}  // namespace
}  // namespace suite
