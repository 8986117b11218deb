/* Suite — fenêtres modales, confirmations et focus du premier champ.
   Amélioration seulement : sans ce script chaque lien mène à sa page et chaque formulaire s'envoie normalement.
   Le serveur reconnaît nos requêtes à l'en-tête X-Modal: 1 et répond alors par un fragment (messages + champs). */
(function () {
  'use strict';

  var CLE_MESSAGES = 'suite.messages';
  var CHAMPS = 'input:not([type="hidden"]):not([disabled]):not([readonly]), select:not([disabled]), textarea:not([disabled]):not([readonly])';

  var dialogue = null;
  var corps = null;
  var urlCourante = '';
  var declencheur = null;
  var dernierBouton = null;

  /* ---------- Messages flash ---------- */

  // Suivre une redirection avec fetch consomme déjà les messages flash côté serveur :
  // on les garde le temps du chargement de la page pour qu'ils s'affichent quand même.
  function garderMessages(doc) {
    var liste = [];
    doc.querySelectorAll('.message').forEach(function (p) {
      var categorie = '';
      p.classList.forEach(function (c) {
        if (c.indexOf('message-') === 0) categorie = c.slice(8);
      });
      liste.push({ categorie: categorie, texte: p.textContent.trim() });
    });
    if (!liste.length) return;
    try {
      sessionStorage.setItem(CLE_MESSAGES, JSON.stringify(liste));
    } catch (e) {
      // Stockage refusé (navigation privée) : le message est perdu, l'action reste faite.
    }
  }

  function restituerMessages() {
    var brut = null;
    try {
      brut = sessionStorage.getItem(CLE_MESSAGES);
      sessionStorage.removeItem(CLE_MESSAGES);
    } catch (e) {
      return;
    }
    var zone = document.querySelector('main .messages');
    if (!brut || !zone) return;
    var liste;
    try {
      liste = JSON.parse(brut);
    } catch (e) {
      return;
    }
    liste.forEach(function (m) {
      var p = document.createElement('p');
      p.className = 'message message-' + String(m.categorie || 'info').replace(/[^a-z_-]/g, '');
      p.textContent = m.texte;
      zone.appendChild(p);
    });
  }

  /* ---------- Fenêtre modale ---------- */

  function creerDialogue() {
    if (dialogue) return;
    dialogue = document.createElement('dialog');
    dialogue.className = 'modale';

    var entete = document.createElement('div');
    entete.className = 'modale-entete';
    var fermer = document.createElement('button');
    fermer.type = 'button';
    fermer.className = 'bouton bouton-secondaire modale-fermer';
    fermer.textContent = 'Fermer';
    fermer.addEventListener('click', function () {
      dialogue.close();
    });
    entete.appendChild(fermer);

    corps = document.createElement('div');
    corps.className = 'modale-corps';
    corps.addEventListener('submit', envoyer);

    dialogue.appendChild(entete);
    dialogue.appendChild(corps);
    // Échap ferme déjà un dialog ouvert par showModal ; on rend ensuite la main au lien d'origine.
    dialogue.addEventListener('close', function () {
      corps.textContent = '';
      if (declencheur && document.contains(declencheur)) declencheur.focus();
      declencheur = null;
    });
    document.body.appendChild(dialogue);
  }

  function lire(html) {
    return new DOMParser().parseFromString(html, 'text/html');
  }

  // Le fragment attendu ne contient que les messages et les champs ; si le serveur a répondu
  // par une page entière (écran sans mode modal), on n'en garde que le contenu principal.
  function contenuUtile(doc) {
    var principal = doc.querySelector('main');
    if (!principal) return doc.body;
    var titre = principal.querySelector('h1');
    if (titre) titre.remove();
    return principal;
  }

  function jetonDeLaPage() {
    var champ = document.querySelector('input[name="csrf"]');
    return champ ? champ.value : '';
  }

  // Un fragment de champs arrive sans sa balise form : on l'enveloppe pour qu'Entrée et le bouton envoient.
  function envelopper(source) {
    if (source.querySelector('form')) {
      return Array.prototype.slice.call(source.childNodes);
    }
    var form = document.createElement('form');
    form.method = 'post';
    form.action = urlCourante;
    form.className = 'formulaire';
    while (source.firstChild) form.appendChild(source.firstChild);
    if (!form.querySelector('input[name="csrf"]')) {
      var jeton = document.createElement('input');
      jeton.type = 'hidden';
      jeton.name = 'csrf';
      jeton.value = jetonDeLaPage();
      form.appendChild(jeton);
    }
    if (!form.querySelector('button[type="submit"], button:not([type]), input[type="submit"]')) {
      var actions = document.createElement('div');
      actions.className = 'actions';
      var bouton = document.createElement('button');
      bouton.type = 'submit';
      bouton.className = 'bouton bouton-principal';
      bouton.textContent = 'Enregistrer';
      actions.appendChild(bouton);
      form.appendChild(actions);
    }
    return [form];
  }

  // sansFormulaire : réponse d'erreur du serveur (jeton expiré...), à lire et non à renvoyer.
  function afficher(doc, sansFormulaire) {
    var source = contenuUtile(doc);
    source.querySelectorAll('.message-erreur').forEach(function (p) {
      p.setAttribute('role', 'alert');
    });
    corps.textContent = '';
    var noeuds = sansFormulaire ? Array.prototype.slice.call(source.childNodes) : envelopper(source);
    noeuds.forEach(function (noeud) {
      corps.appendChild(document.importNode(noeud, true));
    });
    var titre = corps.querySelector('h1, h2, legend');
    if (titre && !dialogue.getAttribute('aria-label')) {
      dialogue.setAttribute('aria-label', titre.textContent.trim());
    }
    if (!dialogue.open) dialogue.showModal();
    var premier = corps.querySelector('[autofocus]') || corps.querySelector(CHAMPS);
    if (premier) premier.focus();
  }

  async function appeler(url, options) {
    var reponse = await fetch(url, Object.assign({
      credentials: 'same-origin',
      headers: { 'X-Modal': '1' }
    }, options || {}));
    var texte = await reponse.text();
    return { reponse: reponse, doc: lire(texte) };
  }

  function suivre(resultat) {
    garderMessages(resultat.doc);
    window.location.assign(resultat.reponse.url);
  }

  async function ouvrir(url, lien) {
    creerDialogue();
    urlCourante = new URL(url, window.location.href).href;
    declencheur = lien;
    var libelle = (lien.getAttribute('aria-label') || lien.textContent || '').trim();
    if (libelle) dialogue.setAttribute('aria-label', libelle);
    else dialogue.removeAttribute('aria-label');
    var resultat;
    try {
      resultat = await appeler(urlCourante);
    } catch (e) {
      // Réseau coupé ou serveur absent : la navigation normale dira ce qu'il en est.
      window.location.assign(urlCourante);
      return;
    }
    if (resultat.reponse.redirected) return suivre(resultat);
    if (!resultat.reponse.ok) {
      window.location.assign(urlCourante);
      return;
    }
    afficher(resultat.doc);
  }

  function retenirBouton(e) {
    var bouton = e.target.closest('button, input[type="submit"]');
    if (bouton) dernierBouton = bouton;
  }

  async function envoyer(e) {
    var form = e.target;
    if ((form.getAttribute('method') || 'get').toLowerCase() !== 'post') return;
    e.preventDefault();
    var bouton = e.submitter || dernierBouton;
    var donnees = new FormData(form);
    // FormData ignore le bouton qui a servi, or il porte souvent l'action (action=supprimer).
    if (bouton && bouton.name && form.contains(bouton)) donnees.append(bouton.name, bouton.value);
    dernierBouton = null;
    var cible = form.getAttribute('action') ? form.action : urlCourante;
    var boutons = form.querySelectorAll('button, input[type="submit"]');
    boutons.forEach(function (b) { b.disabled = true; });
    var resultat;
    try {
      resultat = await appeler(cible, { method: 'POST', body: donnees });
    } catch (err) {
      boutons.forEach(function (b) { b.disabled = false; });
      window.alert('Le serveur ne répond pas : vérifiez le réseau puis réessayez.');
      return;
    }
    if (resultat.reponse.redirected) return suivre(resultat);
    urlCourante = cible;
    afficher(resultat.doc, !resultat.reponse.ok);
  }

  /* ---------- Confirmations ---------- */

  // En capture, pour demander avant que la fenêtre modale n'envoie le formulaire elle-même.
  function confirmer(e) {
    var form = e.target;
    var bouton = e.submitter || dernierBouton;
    if (bouton && !form.contains(bouton)) bouton = null;
    var texte = (bouton && bouton.getAttribute('data-confirmer')) || form.getAttribute('data-confirmer');
    if (texte && !window.confirm(texte)) {
      e.preventDefault();
      e.stopImmediatePropagation();
      dernierBouton = null;
    }
  }

  /* ---------- Premier champ ---------- */

  function focaliserPremierChamp() {
    if (document.querySelector('[autofocus]')) return;
    if (document.activeElement && document.activeElement !== document.body) return;
    var form = document.querySelector('main form');
    var champ = form && form.querySelector(CHAMPS);
    if (champ) champ.focus();
  }

  /* ---------- Branchements ---------- */

  document.addEventListener('click', function (e) {
    retenirBouton(e);
    var lien = e.target.closest('[data-modale]');
    if (!lien || e.defaultPrevented) return;
    if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
    if (typeof HTMLDialogElement !== 'function') return;
    var url = lien.getAttribute('href') || lien.getAttribute('data-modale');
    if (!url) return;
    e.preventDefault();
    ouvrir(url, lien);
  });

  document.addEventListener('submit', confirmer, true);

  function demarrer() {
    restituerMessages();
    focaliserPremierChamp();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', demarrer);
  else demarrer();
})();
