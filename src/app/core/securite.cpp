// Jeton de formulaire, chargement de l'utilisateur, gardes, audit et mots de passe.
#include "app/core/securite.hpp"

#include <sodium.h>

#include <algorithm>

#include "app/web/session.hpp"

namespace suite {

namespace {

// Draws 32 random bytes from libsodium and encodes them in base64url so the token fits a form
// field without escaping.
std::string jeton_aleatoire() {
  char octets[32];
  randombytes_buf(octets, sizeof octets);
  return base64url(std::string_view(octets, sizeof octets));
}

std::optional<Reponse> redirection_connexion(Requete& rq) {
  if (rq.utilisateur) return std::nullopt;
  return redirection(rq.url_for("core.connexion", {}, {{"suivant", rq.chemin}}));
}

}  // namespace

std::string jeton_csrf(Requete& rq) {
  auto& jeton = rq.session["csrf"];
  // The token lasts as long as the session; a missing, non-string or empty value is replaced.
  if (!jeton.is_string() || jeton.get_ref<const std::string&>().empty()) jeton = jeton_aleatoire();
  return jeton.get<std::string>();
}

// Non-POST requests pass. After a length check the comparison is constant-time through
// sodium_memcmp. An empty received token always fails, so an empty field cannot match a session
// that has no token.
std::optional<Reponse> verifier_csrf(Requete& rq) {
  if (rq.methode != "POST") return std::nullopt;
  auto recu = rq.form.get("csrf");
  auto attendu = rq.session.value("csrf", std::string());
  if (!recu.empty() && recu.size() == attendu.size() &&
      sodium_memcmp(recu.data(), attendu.data(), recu.size()) == 0)
    return std::nullopt;
  return page_brute(400, MESSAGE_FORMULAIRE_EXPIRE);
}

// Earlier state is reset first. A non-string uid, or an unknown or inactive user, empties the
// session and leaves the request anonymous.
void charger_utilisateur(Requete& rq) {
  rq.utilisateur.reset();
  rq.permissions.clear();
  if (!rq.session.contains("uid")) return;
  auto uid = rq.session["uid"];
  auto ligne = uid.is_string() ? rq.db().ligne("SELECT * FROM utilisateurs WHERE id = ? AND actif = 1", {uid})
                               : std::nullopt;
  if (!ligne) {
    rq.session = nlohmann::json::object();
    return;
  }
  for (const auto& p : rq.db().lignes("SELECT permission FROM role_permissions WHERE role = ?",
                                      {(*ligne)["role"]}))
    rq.permissions.insert(p["permission"].get<std::string>());
  rq.utilisateur = std::move(ligne);
}

bool est_admin(const Requete& rq) {
  return rq.utilisateur && (*rq.utilisateur)["role"] == ADMIN;
}

bool a_permission(const Requete& rq, const std::vector<std::string>& permissions) {
  if (!rq.utilisateur) return false;
  // The administrator passes every permission check whatever role_permissions holds; for others,
  // one listed permission is enough.
  if (est_admin(rq)) return true;
  return std::any_of(permissions.begin(), permissions.end(),
                     [&](const std::string& p) { return rq.permissions.count(p) > 0; });
}

std::vector<std::pair<std::string, std::string>> roles(Connexion& db) {
  std::vector<std::pair<std::string, std::string>> liste;
  for (const auto& r : db.lignes("SELECT code, libelle FROM roles ORDER BY systeme DESC, libelle"))
    liste.emplace_back(r["code"], r["libelle"]);
  return liste;
}

// Redirects an anonymous user to login, with the current path passed as "suivant".
Garde login_requis() { return redirection_connexion; }

Garde role_requis(std::vector<std::string> roles_admis) {
  // An anonymous user is redirected to login first; a logged-in user whose role is not listed gets
  // a 403 instead of a redirect.
  return [roles_admis = std::move(roles_admis)](Requete& rq) -> std::optional<Reponse> {
    if (auto r = redirection_connexion(rq)) return r;
    auto role = (*rq.utilisateur)["role"].get<std::string>();
    if (std::find(roles_admis.begin(), roles_admis.end(), role) == roles_admis.end())
      throw ErreurHttp(403);
    return std::nullopt;
  };
}

Garde permission_requise(std::vector<std::string> permissions) {
  return [permissions = std::move(permissions)](Requete& rq) -> std::optional<Reponse> {
    if (auto r = redirection_connexion(rq)) return r;
    if (!a_permission(rq, permissions)) throw ErreurHttp(403);
    return std::nullopt;
  };
}

void audit(Requete& rq, const std::string& action, std::optional<std::string> detail) {
  // Binds null for an anonymous request or a missing detail.
  nlohmann::json utilisateur = rq.utilisateur ? (*rq.utilisateur)["identifiant"] : nlohmann::json();
  nlohmann::json texte = detail ? nlohmann::json(*detail) : nlohmann::json();
  rq.db().executer("INSERT INTO journal_audit (utilisateur, action, detail) VALUES (?, ?, ?)",
                   {utilisateur, action, texte});
  rq.db().commit();
}

std::string hacher_mot_de_passe(const std::string& mot_de_passe) {
  char empreinte[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(empreinte, mot_de_passe.data(), mot_de_passe.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("Mémoire insuffisante pour protéger le mot de passe.");
  return empreinte;
}

bool verifier_mot_de_passe(const std::string& empreinte, const std::string& mot_de_passe) {
  return crypto_pwhash_str_verify(empreinte.c_str(), mot_de_passe.data(), mot_de_passe.size()) == 0;
}

}  // namespace suite
