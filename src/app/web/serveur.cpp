// Le seul fichier qui voit Boost.Beast et Boost.Asio.
#include <utility>  // avant Asio : awaitable.hpp utilise std::exchange

#include "app/web/serveur.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <spdlog/spdlog.h>

#include <optional>
#include <thread>

#include "config.hpp"

namespace suite {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Past these the parse fails with header_limit or body_limit, which requete_lue answers with 431
// or 413.
constexpr std::size_t LIMITE_ENTETES = 16 * 1024;
constexpr std::size_t LIMITE_CORPS = 1024 * 1024;

// Copies method, target and headers, but moves the body out of the Beast request.
RequeteBrute convertir(http::request<http::string_body>& req) {
  RequeteBrute brute;
  brute.methode = std::string(req.method_string());
  brute.cible = std::string(req.target());
  for (const auto& champ : req)
    brute.entetes.emplace_back(std::string(champ.name_string()), std::string(champ.value()));
  brute.corps = std::move(req.body());
  return brute;
}

// For HEAD the body is left out while Content-Length keeps the full size a GET would report;
// insert rather than set allows repeated headers such as several Set-Cookie.
http::response<http::string_body> vers_beast(Reponse&& r, unsigned version, bool tete) {
  http::response<http::string_body> res{static_cast<http::status>(r.statut), version};
  res.set(http::field::content_type, r.type);
  for (auto& [nom, valeur] : r.entetes) res.insert(nom, valeur);
  const auto taille = r.corps.size();
  if (!tete) res.body() = std::move(r.corps);
  res.content_length(taille);
  return res;
}

}  // namespace

// The io_context, with a concurrency hint of 1, runs the sockets on one thread while the pool runs
// the handlers; each connection keeps a reference to this state.
struct Serveur::Etat {
  asio::io_context io{1};
  tcp::acceptor accepteur{io};
  asio::thread_pool travail;
  Traitement traitement;
  Delais delais;
  std::thread fil_io;

  Etat(unsigned fils, Traitement t, Delais d)
      : travail(fils), traitement(std::move(t)), delais(d) {}

  void accepter();
};

namespace {

// Une connexion : attend une requête, la confie au groupe de travail, écrit la réponse.
class ConnexionHttp : public std::enable_shared_from_this<ConnexionHttp> {
 public:
  // Each callback captures a shared_ptr to the connection, which keeps it alive; once no pending
  // operation holds one, it is destroyed.
  ConnexionHttp(tcp::socket s, Serveur::Etat& etat) : flux_(std::move(s)), etat_(etat) {}

  void attendre_requete() {
    // Le délai d'inactivité ne couvre que l'attente du premier octet ; ensuite vient
    // l'échéance de la requête entière, qu'un client au goutte-à-goutte ne repousse pas.
    flux_.expires_after(etat_.delais.inactivite);
    // Bytes left in the buffer after the previous request, a pipelined one, are parsed at once
    // instead of waiting on the socket.
    if (tampon_.size() > 0) return lire_requete();
    flux_.async_read_some(tampon_.prepare(4096),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->fermer();
                            self->tampon_.commit(n);
                            self->lire_requete();
                          });
  }

 private:
  void lire_requete() {
    // A request_parser handles a single message, so a fresh one is built for each request, and its
    // limits are set before reading.
    analyseur_.emplace();
    analyseur_->header_limit(LIMITE_ENTETES);
    analyseur_->body_limit(LIMITE_CORPS);
    flux_.expires_after(etat_.delais.requete);
    http::async_read(flux_, tampon_, *analyseur_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->requete_lue(ec);
                     });
  }

  void requete_lue(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuser(413, "Requête trop volumineuse.");
    if (ec == http::error::header_limit) return refuser(431, "En-têtes trop volumineux.");
    if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
        ec == asio::error::eof || ec == asio::error::connection_reset)
      return fermer();
    // Timeouts and closes by the peer end silently; every other error gets a 400 page, after which
    // the connection closes.
    if (ec) return refuser(400, "Requête mal formée.");
    // The timer is cleared so handler time on the pool is not cut by the request deadline;
    // keep-alive, version and the HEAD flag are saved because req moves to the pool.
    flux_.expires_never();
    auto req = analyseur_->release();
    garder_ = req.keep_alive();
    version_ = req.version();
    tete_ = req.method() == http::verb::head;
    asio::post(etat_.travail, [self = shared_from_this(), req = std::move(req)]() mutable {
      self->traiter(std::move(req));
    });
  }

  // Sur un fil de travail.
  void traiter(http::request<http::string_body>&& req) {
    Reponse r;
    try {
      // Any exception from the handler chain is logged with the target and turned into a generic
      // 500 page.
      r = etat_.traitement(convertir(req));
    } catch (const std::exception& e) {
      spdlog::error("Requête {} : {}", std::string(req.target()), e.what());
      r = page_brute(500, "Une erreur inattendue est survenue.");
    }
    // Held in a shared_ptr so it outlives the asynchronous write; posting back to the stream's
    // executor keeps socket work on the I/O thread.
    auto res = std::make_shared<http::response<http::string_body>>(
        vers_beast(std::move(r), version_, tete_));
    res->keep_alive(garder_);
    asio::post(flux_.get_executor(), [self = shared_from_this(), res] { self->ecrire(res); });
  }

  void ecrire(std::shared_ptr<http::response<http::string_body>> res) {
    flux_.expires_after(etat_.delais.ecriture);
    http::async_write(flux_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      // A write error or a response without keep-alive closes the socket; otherwise the same
      // connection waits for its next request.
      if (ec || !res->keep_alive()) return self->fermer();
      self->attendre_requete();
    });
  }

  // Runs on the I/O thread when no request was parsed, so it forces HTTP/1.1, a full body and a
  // closing connection.
  void refuser(int statut, std::string_view message) {
    garder_ = false;
    version_ = 11;
    tete_ = false;
    auto res = std::make_shared<http::response<http::string_body>>(
        vers_beast(page_brute(statut, message), version_, false));
    res->keep_alive(false);
    ecrire(res);
  }

  void fermer() {
    beast::error_code ec;
    // A shutdown error is ignored through ec, so the close still happens on a socket the peer
    // already dropped.
    flux_.socket().shutdown(tcp::socket::shutdown_both, ec);
    flux_.close();
  }

  beast::tcp_stream flux_;
  Serveur::Etat& etat_;
  beast::flat_buffer tampon_;
  std::optional<http::request_parser<http::string_body>> analyseur_;
  bool garder_ = false;
  bool tete_ = false;
  unsigned version_ = 11;
};

}  // namespace

void Serveur::Etat::accepter() {
  // Re-arms after every accept, failed ones included; only operation_aborted ends the loop.
  accepteur.async_accept([this](beast::error_code ec, tcp::socket s) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<ConnexionHttp>(std::move(s), *this)->attendre_requete();
    accepter();
  });
}

Serveur::Serveur(const std::string& hote, unsigned short port, unsigned fils, Traitement traitement,
                 Delais delais)
    : etat_(std::make_unique<Etat>(fils, std::move(traitement), delais)) {
  // Any failure from address parsing to listen becomes an ErreurDemarrage naming host and port;
  // the first accept is then queued but runs only once servir or demarrer runs the io_context.
  try {
    tcp::endpoint point{asio::ip::make_address(hote), port};
    etat_->accepteur.open(point.protocol());
    etat_->accepteur.set_option(asio::socket_base::reuse_address(true));
    etat_->accepteur.bind(point);
    etat_->accepteur.listen(asio::socket_base::max_listen_connections);
  } catch (const std::exception& e) {
    throw ErreurDemarrage("Impossible d'écouter sur " + hote + ":" + std::to_string(port) +
                          " : " + e.what());
  }
  etat_->accepter();
}

Serveur::~Serveur() { arreter(); }

// The bound port, which is the one the system picked when 0 was asked.
unsigned short Serveur::port() const { return etat_->accepteur.local_endpoint().port(); }

void Serveur::servir() { etat_->io.run(); }

void Serveur::demarrer() {
  etat_->fil_io = std::thread([this] { etat_->io.run(); });
}

// Stops the I/O loop, joins its thread when demarrer started one, then waits for the pool to
// finish its queued work.
void Serveur::arreter() {
  etat_->io.stop();
  if (etat_->fil_io.joinable()) etat_->fil_io.join();
  etat_->travail.join();
}

}  // namespace suite
