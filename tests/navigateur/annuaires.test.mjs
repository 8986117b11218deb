// Les annuaires partagés : fiches de contacts et catalogue d'articles, saisis
// par l'administrateur après activation des deux modules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  banc,
  assurerInstallation,
  chemin,
  messagesErreur,
  messagesOk,
  normaliser,
  nouvellePage,
  ouvrir,
  seConnecter,
} from './outils.mjs';

const LIMITE = { timeout: 60_000 };

// Espace fine insécable : séparateur des milliers des montants affichés.
const FINE = '\u202F';

const b = banc();

async function envoyer(page, nomBouton) {
  await Promise.all([
    page.waitForNavigation(),
    page.getByRole('button', { name: nomBouton, exact: true }).click(),
  ]);
}

async function suivreLien(page, nomLien) {
  await Promise.all([
    page.waitForNavigation(),
    page.getByRole('main').getByRole('link', { name: nomLien, exact: true }).click(),
  ]);
}

// Active le module depuis sa carte de l'accueil s'il est encore proposé : les
// tests du fichier partagent le serveur mais ne dépendent pas de leur ordre.
async function activerModule(page, titre) {
  await ouvrir(page, `${b.serveur.url}/`);
  const carte = page
    .getByRole('main')
    .getByRole('article')
    .filter({ has: page.getByRole('heading', { name: titre, exact: true }) })
    .filter({ has: page.getByRole('button', { name: 'Activer', exact: true }) });
  if ((await carte.count()) === 0) return;
  await Promise.all([
    page.waitForNavigation(),
    carte.getByRole('button', { name: 'Activer', exact: true }).click(),
  ]);
  const ok = await messagesOk(page);
  assert.ok(
    ok.some((m) => m.startsWith(`Module « ${titre} » activé`)),
    `activation de ${titre} : ${ok}`,
  );
}

async function preparer(page) {
  const compte = await assurerInstallation(page, b.serveur.url);
  await seConnecter(page, b.serveur.url, compte.identifiant, compte.motDePasse);
  assert.equal(chemin(page), '/');
  await activerModule(page, 'Contacts');
  await activerModule(page, 'Articles');
}

function lignes(page) {
  return page.locator('main table.liste tbody tr');
}

// Nom affiché de chaque contact, dans l'ordre de la liste (sans le badge « inactif »).
async function nomsDesContacts(page) {
  const noms = await lignes(page).locator('td:first-child a').allInnerTexts();
  return noms.map(normaliser);
}

function ligneDuContact(page, nom) {
  return lignes(page).filter({
    has: page.getByRole('link', { name: nom, exact: true }),
  });
}

test('contacts : création, recherche puis désactivation', LIMITE, async (t) => {
  const page = await nouvellePage(b.navigateur, t);
  await preparer(page);

  await ouvrir(page, `${b.serveur.url}/contacts/`);
  await suivreLien(page, 'Nouveau contact');
  assert.equal(chemin(page), '/contacts/nouveau');
  await page.getByLabel('Nom', { exact: true }).fill('Rakoto Jean');
  await page.getByLabel('Téléphone', { exact: true }).fill('034 07 123 45');
  await page.getByLabel('Fournisseur', { exact: true }).check();
  await envoyer(page, 'Enregistrer');
  assert.equal(chemin(page), '/contacts/');
  assert.deepEqual(await messagesOk(page), ['Contact Rakoto Jean enregistré.']);
  const rakoto = ligneDuContact(page, 'Rakoto Jean');
  assert.equal(await rakoto.count(), 1, 'le contact apparaît une fois dans la liste');
  const cellules = normaliser(await rakoto.innerText());
  assert.ok(cellules.includes('034 07 123 45'), `ligne du contact : ${cellules}`);
  assert.ok(cellules.includes('fournisseur'), `ligne du contact : ${cellules}`);

  await suivreLien(page, 'Nouveau contact');
  await page.getByLabel('Nom', { exact: true }).fill('Ando');
  await envoyer(page, 'Enregistrer');
  assert.deepEqual(await messagesOk(page), ['Contact Ando enregistré.']);
  assert.deepEqual(await nomsDesContacts(page), ['Ando', 'Rakoto Jean']);

  // La recherche porte aussi sur le téléphone : seul Rakoto Jean a « 07 ».
  await page.getByLabel('Rechercher', { exact: true }).fill('07');
  await envoyer(page, 'Filtrer');
  assert.equal(chemin(page), '/contacts/');
  assert.equal(new URL(page.url()).searchParams.get('q'), '07');
  assert.deepEqual(await nomsDesContacts(page), ['Rakoto Jean']);
  assert.equal(await page.getByLabel('Rechercher', { exact: true }).inputValue(), '07');

  await suivreLien(page, 'Rakoto Jean');
  assert.match(chemin(page), /^\/contacts\/[^/]+$/);
  assert.notEqual(chemin(page), '/contacts/nouveau');
  await page.getByLabel('Nom', { exact: true }).fill('Rakoto J.');
  await page.getByLabel('Actif', { exact: true }).uncheck();
  await envoyer(page, 'Enregistrer');
  assert.equal(chemin(page), '/contacts/');
  assert.deepEqual(await messagesOk(page), ['Contact Rakoto J. enregistré.']);

  // Un contact inactif reste visible, grisé, après les contacts actifs.
  assert.deepEqual(await nomsDesContacts(page), ['Ando', 'Rakoto J.']);
  assert.equal(await ligneDuContact(page, 'Rakoto J.').getAttribute('class'), 'inactif');
  assert.equal(await ligneDuContact(page, 'Ando').getAttribute('class'), null);
  assert.equal(await page.locator('main table.liste tbody tr.inactif').count(), 1);
});

test('articles : code attribué, prix groupés et saisie refusée', LIMITE, async (t) => {
  const page = await nouvellePage(b.navigateur, t);
  await preparer(page);

  await ouvrir(page, `${b.serveur.url}/articles/`);
  await suivreLien(page, 'Nouvel article');
  assert.equal(chemin(page), '/articles/nouveau');
  await page.getByLabel('Code', { exact: true }).fill('');
  await page.getByLabel('Libellé', { exact: true }).fill('Riz makalioka');
  // Saisi comme sur un ticket de caisse, avec des espaces entre les milliers.
  await page.getByLabel('Prix TTC', { exact: true }).fill('1 250 000');
  await envoyer(page, 'Enregistrer');
  assert.equal(chemin(page), '/articles/');
  assert.deepEqual(await messagesOk(page), ['Article A0001 enregistré.']);

  const riz = lignes(page).filter({ has: page.getByRole('link', { name: 'Riz makalioka', exact: true }) });
  assert.equal(await riz.count(), 1, "l'article apparaît une fois dans la liste");
  assert.equal(normaliser(await riz.locator('td').first().innerText()), 'A0001');
  // Texte exact : les groupes de chiffres sont séparés par des espaces fines
  // insécables, jamais par des espaces ordinaires qui laisseraient couper le montant.
  const montants = await riz.locator('td.montant').allTextContents();
  assert.deepEqual(montants.map((m) => m.trim()), [
    `1${FINE}250${FINE}000`,
    '20',
    `1${FINE}041${FINE}667`,
  ]);

  // Un prix à virgule est refusé ; la saisie reste dans le formulaire pour être corrigée.
  await suivreLien(page, 'Nouvel article');
  await page.getByLabel('Libellé', { exact: true }).fill('Huile 1 L');
  await page.getByLabel('Prix TTC', { exact: true }).fill('12,5');
  await envoyer(page, 'Enregistrer');
  assert.deepEqual(await messagesErreur(page), ['Prix invalide (Ariary sans décimale).']);
  assert.deepEqual(await messagesOk(page), []);
  assert.equal(await page.getByLabel('Libellé', { exact: true }).inputValue(), 'Huile 1 L');

  await ouvrir(page, `${b.serveur.url}/articles/`);
  assert.equal(
    await lignes(page).filter({ has: page.getByRole('link', { name: 'Huile 1 L', exact: true }) }).count(),
    0,
    "l'article refusé n'a pas été enregistré",
  );
  assert.equal(await lignes(page).count(), 1);
});
