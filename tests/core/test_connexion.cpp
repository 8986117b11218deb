// Installation, connexion avec verrou, déconnexion et accueil, à travers le vrai serveur.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/connexion.hpp"
#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using test::Formulaire;
using test::Navigateur;
using test::Page;
using test::ServeurTest;

// The leading and trailing spaces check that the installation trims its fields.
Formulaire installation_valide() {
  return {{"raison_sociale", " Épicerie Soa "}, {"nif", "123"}, {"stat", "456"}, {"identifiant", " rasoa "},
          {"nom_complet", "Rasoa Be"},          {"mdp", "motdepasse"}, {"mdp2", "motdepasse"}};
}

// Replaces the value of every field with that name; an unknown name leaves the form unchanged.
Formulaire avec(Formulaire f, const std::string& nom, const std::string& valeur) {
  for (auto& [n, v] : f)
    if (n == nom) v = valeur;
  return f;
}

// Until someone is installed, every path redirects to /installation except static files and the
// installation page itself.
TEST(Installation, ToutMeneALInstallationTantQuePersonneNExiste) {
  ServeurTest s({.installee = false});
  auto nav = s.navigateur();
  for (auto cible : {"/", "/nexiste", "/connexion", "/sav/"}) {
    auto p = nav.get(cible);
    EXPECT_EQ(p.statut, 302) << cible;
    EXPECT_EQ(p.location(), "/installation") << cible;
  }
  EXPECT_EQ(nav.get("/static/style.css").statut, 200);
  EXPECT_EQ(nav.get("/installation").statut, 200);
}

// Each refusal re-renders the form with status 200 and the typed values (nif 123), and no table
// gains a row.
TEST(Installation, RefusQuiNEcriventRien) {
  ServeurTest s({.installee = false});
  const std::pair<Formulaire, std::string> cas[] = {
      {avec(installation_valide(), "mdp", "7lettre"), "Le mot de passe doit contenir au moins 8 caractères."},
      {avec(installation_valide(), "mdp2", "autrechose"), "Les deux mots de passe ne correspondent pas."},
      {avec(installation_valide(), "raison_sociale", "  "), "Indiquez la raison sociale."},
      {avec(installation_valide(), "identifiant", ""), "Choisissez un identifiant administrateur."},
  };
  for (const auto& [formulaire, message] : cas) {
    auto nav = s.navigateur();
    nav.get("/installation");
    auto p = nav.post("/installation", formulaire);
    EXPECT_EQ(p.statut, 200);
    EXPECT_TRUE(p.contient(message)) << message;
    EXPECT_TRUE(p.contient("value=\"123\"")) << "le formulaire garde la saisie";
  }
  auto db = s.db();
  for (auto table : {"utilisateurs", "societe", "journal_audit"})
    EXPECT_EQ(db.valeur(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

// An empty nom_complet falls back to the identifier "rasoa". The installation audit row has a null
// user. Once installed, both GET and POST on /installation redirect to the login page and no
// second user is created.
TEST(Installation, CreeSocieteEtAdministrateurPuisSeFerme) {
  ServeurTest s({.installee = false});
  auto nav = s.navigateur();
  nav.get("/installation");
  auto p = nav.post("/installation", avec(installation_valide(), "nom_complet", ""));
  EXPECT_EQ(p.location(), "/connexion");
  EXPECT_TRUE(nav.get("/connexion").contient("Installation terminée. Connectez-vous avec votre compte administrateur."));
  auto db = s.db();
  EXPECT_EQ(db.ligne("SELECT raison_sociale, nif, stat FROM societe WHERE id = 1"),
            (json{{"raison_sociale", "Épicerie Soa"}, {"nif", "123"}, {"stat", "456"}}));
  EXPECT_EQ(db.ligne("SELECT identifiant, nom_complet, role FROM utilisateurs"),
            (json{{"identifiant", "rasoa"}, {"nom_complet", "rasoa"}, {"role", "admin"}}));
  EXPECT_EQ(db.ligne("SELECT utilisateur, action, detail FROM journal_audit"),
            (json{{"utilisateur", nullptr}, {"action", "installation"}, {"detail", "Épicerie Soa"}}));
  EXPECT_EQ(nav.get("/installation").location(), "/connexion");
  nav.get("/connexion");
  EXPECT_EQ(nav.post("/installation", installation_valide()).location(), "/connexion");
  EXPECT_EQ(db.valeur("SELECT count(*) FROM utilisateurs"), 1);
}

// Four concurrent installations with different identifiers still leave exactly one company and one
// user.
TEST(Installation, DeuxInstallationsSimultaneesNeFontQuUneSociete) {
  ServeurTest s({.installee = false});
  std::vector<std::thread> fils;
  for (int i = 0; i < 4; ++i)
    fils.emplace_back([&s, i] {
      auto nav = s.navigateur();
      nav.get("/installation");
      nav.post("/installation", avec(installation_valide(), "identifiant", "admin" + std::to_string(i)));
    });
  for (auto& f : fils) f.join();
  auto db = s.db();
  EXPECT_EQ(db.valeur("SELECT count(*) FROM societe"), 1);
  EXPECT_EQ(db.valeur("SELECT count(*) FROM utilisateurs"), 1);
}

// Loads the page before posting the credentials. cible may carry a query string such as ?suivant=.
struct Connecte {
  ServeurTest& s;
  Page essayer(Navigateur& nav, const std::string& identifiant, const std::string& mdp,
               const std::string& cible = "/connexion") {
    nav.get(cible);
    return nav.post(cible, {{"identifiant", identifiant}, {"mdp", mdp}});
  }
};

// The failures use "Admin" yet lock "admin", so the identifier is matched case-insensitively.
// After ECHECS_MAX failures even the right password is refused.
TEST(Connexion, VerrouApresCinqEchecsPuisLevePar15Minutes) {
  ServeurTest s;
  Connecte c{s};
  auto nav = s.navigateur();
  for (int i = 0; i < ECHECS_MAX; ++i)
    EXPECT_TRUE(c.essayer(nav, "Admin", "mauvais").contient("Identifiant ou mot de passe incorrect."));
  auto p = c.essayer(nav, "admin", "secret");
  EXPECT_EQ(p.statut, 200);
  EXPECT_TRUE(p.contient("Trop d&apos;essais pour cet identifiant : réessayez dans 15 minutes.")) << p.corps;
  auto db = s.db();
  EXPECT_EQ(db.valeur("SELECT count(*) FROM journal_audit WHERE action = 'echec_connexion'"), ECHECS_MAX);

  // Backdating the oldest failure by 16 minutes leaves ECHECS_MAX - 1 failures in the window, so
  // login works again. The cookie's Max-Age of 28800 matches the default duree_session.
  db.executer("UPDATE journal_audit SET horodatage = datetime('now', '-16 minutes') WHERE rowid = "
              "(SELECT min(rowid) FROM journal_audit WHERE action = 'echec_connexion')");
  db.commit();
  p = c.essayer(nav, "admin", "secret");
  EXPECT_EQ(p.statut, 302);
  EXPECT_EQ(p.location(), "/");
  EXPECT_EQ(db.valeur("SELECT count(*) FROM journal_audit WHERE action = 'connexion' AND utilisateur = 'admin'"), 1);
  EXPECT_FALSE(db.valeur("SELECT derniere_cnx FROM utilisateurs WHERE identifiant = 'admin'").is_null());
  EXPECT_NE(p.entete("Set-Cookie").find("Max-Age=28800"), std::string::npos);
}

// A deactivated account gets the same message as an unknown one, and the failure is logged under
// the typed identifier.
TEST(Connexion, UtilisateurDesactiveRefuseCommeUnInconnu) {
  ServeurTest s;
  s.creer_utilisateur("ancien", "admin", "motdepasse");
  auto db = s.db();
  db.executer("UPDATE utilisateurs SET actif = 0 WHERE identifiant = 'ancien'");
  db.commit();
  auto nav = s.navigateur();
  auto p = Connecte{s}.essayer(nav, "ancien", "motdepasse");
  EXPECT_EQ(p.statut, 200);
  EXPECT_TRUE(p.contient("Identifiant ou mot de passe incorrect."));
  EXPECT_EQ(db.valeur("SELECT detail FROM journal_audit WHERE action = 'echec_connexion'"), "ancien");
}

// Only a local path is kept as the redirect target. Protocol-relative URLs, backslash forms,
// absolute URLs and an empty value all fall back to "/".
TEST(Connexion, SuivantGardeSeulementSurCeSite) {
  ServeurTest s;
  const std::pair<std::string, std::string> cas[] = {
      {"/comptabilite/ecritures", "/comptabilite/ecritures"},
      {"//ailleurs.example/x", "/"},
      {"/\\ailleurs.example", "/"},
      {"https://ailleurs.example/", "/"},
      {"", "/"},
  };
  for (const auto& [suivant, attendu] : cas) {
    auto nav = s.navigateur();
    auto p = Connecte{s}.essayer(nav, "admin", "secret", "/connexion?suivant=" + encoder_url(suivant));
    EXPECT_EQ(p.location(), attendu) << suivant;
  }
  EXPECT_TRUE(suivant_sur("/"));
}

// GET is refused with 405. POST removes the session cookie, logs the user, and afterwards "/"
// redirects again.
TEST(Deconnexion, ParPostSeulementEtSessionEffacee) {
  ServeurTest s;
  auto nav = s.navigateur();
  s.connecter(nav, s.admin_id());
  EXPECT_EQ(nav.get("/deconnexion").statut, 405);
  nav.get("/");
  auto p = nav.post("/deconnexion", {});
  EXPECT_EQ(p.location(), "/connexion");
  EXPECT_EQ(nav.cookies.count("session"), 0u);
  EXPECT_EQ(s.db().valeur("SELECT utilisateur FROM journal_audit WHERE action = 'deconnexion'"), "admin");
  EXPECT_EQ(nav.get("/").statut, 302);
}

// Only the administrator sees the available modules and the activation form carrying
// retour=accueil; the vendeur's home page has no "Activer".
TEST(Accueil, ModulesDisponiblesPourLAdministrateurSeulement) {
  ServeurTest s;
  auto admin = s.navigateur();
  s.connecter(admin, s.admin_id());
  auto p = admin.get("/");
  EXPECT_TRUE(p.contient("Service après-vente"));
  EXPECT_TRUE(p.contient("name=\"retour\" value=\"accueil\""));
  EXPECT_FALSE(p.contient("Active aussi"));  // aucun module livré n'a encore de dépendance
  auto db = s.db();
  db.executer("INSERT INTO roles (code, libelle) VALUES ('vendeur', 'Vendeur')");
  db.commit();
  auto vendeur = s.navigateur();
  s.connecter(vendeur, s.creer_utilisateur("vendeur", "vendeur"));
  EXPECT_FALSE(vendeur.get("/").contient("Activer"));
}

}  // namespace
}  // namespace suite
