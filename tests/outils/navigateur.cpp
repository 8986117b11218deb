// Client HTTP synchrone des tests (Beast), une connexion par requête.
#include <utility>

#include "outils/navigateur.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <regex>
#include <sodium.h>

#include "app/web/formulaire.hpp"

namespace suite::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// A missing header comes back as an empty string, so callers cannot tell it apart from an empty
// value.
std::string Page::entete(const std::string& nom) const {
  auto v = suite::entete(entetes, nom);
  return v ? *v : "";
}

// Follows a single 302; any other status is returned as it is.
Page Navigateur::suivre(const Page& page) { return page.statut == 302 ? get(page.location()) : page; }

Page Navigateur::get(const std::string& cible, const Entetes& entetes) {
  return requete("GET", cible, "", entetes);
}

// Le jeton de la session, lu dans la charge du cookie (lisible, seulement signée) quand aucune
// page avec formulaire n'a encore été reçue.
std::string jeton_du_cookie(const std::map<std::string, std::string>& cookies) {
  auto c = cookies.find("session");
  if (c == cookies.end()) return "";
  // The payload is the part before the first '.', decoded as URL-safe base64 without padding. The
  // buffer sized to the encoded length always holds the decoded bytes, and n receives their real
  // count.
  auto charge = c->second.substr(0, c->second.find('.'));
  std::string octets(charge.size(), '\0');
  size_t n = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(octets.data()), octets.size(), charge.data(),
                    charge.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  octets.resize(n);
  return nlohmann::json::parse(octets, nullptr, false).value("csrf", "");
}

Page Navigateur::post(const std::string& cible, Formulaire champs, const Entetes& entetes) {
  bool a_csrf = false;
  for (const auto& [n, v] : champs) a_csrf |= n == "csrf";
  // A csrf field supplied by the test is left alone so that wrong tokens can be sent. Otherwise
  // the last token seen in a page is used, or, before any form page, the one in the cookie.
  if (!a_csrf) champs.emplace_back("csrf", csrf_.empty() ? jeton_du_cookie(cookies) : csrf_);
  std::string corps;
  for (const auto& [n, v] : champs)
    corps += (corps.empty() ? "" : "&") + encoder_url(n) + "=" + encoder_url(v);
  auto avec_type = entetes;
  avec_type.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return requete("POST", cible, corps, avec_type);
}

Page Navigateur::requete(const std::string& methode, const std::string& cible,
                         const std::string& corps, Entetes entetes) {
  // Each request opens its own io_context and TCP connection to the local test server; nothing is
  // kept alive between calls.
  asio::io_context io;
  beast::tcp_stream flux(io);
  flux.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  http::request<http::string_body> req{http::string_to_verb(methode), cible, 11};
  req.set(http::field::host, "127.0.0.1");
  std::string jar;
  // All cookies go out in a single Cookie header, separated by "; ".
  for (const auto& [n, v] : cookies) jar += (jar.empty() ? "" : "; ") + n + "=" + v;
  if (!jar.empty()) req.set(http::field::cookie, jar);
  for (auto& [n, v] : entetes) req.set(n, v);
  req.body() = corps;
  req.prepare_payload();
  http::write(flux, req);
  beast::flat_buffer tampon;
  http::response_parser<http::string_body> analyseur;
  analyseur.body_limit(64 * 1024 * 1024);
  http::read(flux, tampon, analyseur);
  auto res = analyseur.release();
  Page page;
  page.statut = res.result_int();
  for (const auto& champ : res) {
    page.entetes.emplace_back(std::string(champ.name_string()), std::string(champ.value()));
    // The name is taken before the first '=' and the value up to the first ';'. "session=abc;
    // Path=/" stores "abc", while an empty value or Max-Age=0 deletes the cookie.
    if (champ.name() == http::field::set_cookie) {
      std::string valeur(champ.value());
      auto egal = valeur.find('='), fin = valeur.find(';');
      auto nom = valeur.substr(0, egal), contenu = valeur.substr(egal + 1, fin - egal - 1);
      if (contenu.empty() || valeur.find("Max-Age=0") != std::string::npos) cookies.erase(nom);
      else cookies[nom] = contenu;
    }
  }
  page.corps = std::move(res.body());
  // A token found in the page replaces the previous one; pages without a csrf field keep the last
  // token.
  static const std::regex champ_csrf(R"re(name="csrf" value="([^"]*)")re");
  std::smatch m;
  if (std::regex_search(page.corps, m, champ_csrf)) csrf_ = m[1];
  return page;
}

}  // namespace suite::test
