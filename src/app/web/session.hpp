// La session d'un navigateur, portée par un cookie signé (HMAC-SHA256 de la clé secrète).
// La charge utile porte sa propre échéance : un vieux cookie rejoué est refusé par le serveur.
#pragma once
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

constexpr std::string_view NOM_COOKIE_SESSION = "session";

std::string base64url(std::string_view octets);

// Renvoie l'objet de session, ou un objet vide si le cookie est absent, abîmé, falsifié ou échu.
nlohmann::json lire_session(std::optional<std::string_view> cookie, const std::string& cle,
                            std::chrono::system_clock::time_point maintenant);

// Valeur du cookie pour cette session, valable `duree` secondes à partir de maintenant.
std::string signer_session(nlohmann::json session, const std::string& cle, int duree,
                           std::chrono::system_clock::time_point maintenant);

}  // namespace suite
