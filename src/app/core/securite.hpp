// Sécurité : jeton de formulaire, utilisateur connecté et permissions, gardes, audit et
// mots de passe. L'utilisateur et ses permissions sont relus à chaque requête.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/web/requete.hpp"
#include "app/web/routeur.hpp"

namespace suite {

inline const std::string ADMIN = "admin";
inline const std::string MESSAGE_FORMULAIRE_EXPIRE = "Formulaire expiré, rechargez la page.";

// Le jeton de la session, créé au premier usage (32 octets aléatoires en base64url).
std::string jeton_csrf(Requete& rq);
// Pour un POST sans jeton égal à celui de la session : la réponse 400 ; sinon rien.
std::optional<Reponse> verifier_csrf(Requete& rq);
// Charge l'utilisateur actif de la session et ses permissions ; sinon vide toute la session.
void charger_utilisateur(Requete& rq);

bool est_admin(const Requete& rq);
bool a_permission(const Requete& rq, const std::vector<std::string>& permissions);
// Code et libellé de chaque rôle, le rôle système d'abord, puis par libellé.
std::vector<std::pair<std::string, std::string>> roles(Connexion& db);

Garde login_requis();
Garde role_requis(std::vector<std::string> roles);
Garde permission_requise(std::vector<std::string> permissions);

// Ajoute une ligne au journal d'audit sous l'utilisateur connecté (null sinon), puis valide
// tout ce que la requête a écrit.
void audit(Requete& rq, const std::string& action, std::optional<std::string> detail = std::nullopt);

// argon2id de libsodium : un texte qui porte méthode, coût et sel.
std::string hacher_mot_de_passe(const std::string& mot_de_passe);
bool verifier_mot_de_passe(const std::string& empreinte, const std::string& mot_de_passe);

}  // namespace suite
