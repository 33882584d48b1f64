/*
 * Builds the browser side of pairing as self-contained pages: an inactive notice, a code entry
 * page and a form page that lists, adds, imports and downloads sources. The nonce given to a page
 * must be the one given to pairingPageHeaders for the same reply, since the policy admits only
 * styles and scripts that carry it; with a mismatch the page stays unstyled and its scripts do not
 * run. The entry page leads to /pair with t or c in the address, and the form page's script reads
 * that value back and sends it as the token of each API call.
 */
#include "services/pairing/pairing_pages.h"

#include "base/zelv_error.h"

#include <openssl/rand.h>

namespace zelv {

namespace {

// Rows of the manual form stay hidden until they also have the class "on", which retype() in
// kFormScript sets, so the class names here and there must agree.
const char kStyle[] = R"CSS(
:root{color-scheme:dark}
body{margin:0;font:16px/1.45 system-ui,sans-serif;background:#101418;color:#e8eef3}
.card{max-width:440px;margin:24px auto;padding:20px 22px;background:#1a2128;border-radius:14px}
h1{font-size:22px;margin:0 0 12px}
label{display:block;margin:12px 0 4px;color:#b7c3cc}
input,select,textarea,button{width:100%;box-sizing:border-box;font:inherit;padding:10px;border-radius:8px;border:1px solid #3a4652;background:#0f1419;color:inherit}
button,.app{margin-top:10px;background:#2f7de1;border:0;color:#fff;cursor:pointer}
.app{display:block;text-align:center;padding:10px;border-radius:8px;text-decoration:none}
.ok{color:#4cd07d}.err{color:#ff6b6b}.muted{color:#8a99a6}
.pin{text-transform:uppercase;letter-spacing:.3em}
.row{display:none}.row.on{display:block}
.divider{display:flex;align-items:center;gap:8px;margin:18px 0 6px;color:#8a99a6;font-size:13px}
.divider:before,.divider:after{content:"";flex:1;border-top:1px solid #3a4652}
ul{padding-left:18px}
)CSS";

// Title and body go in as they are, so both must be finished HTML; text from outside has to pass
// through escapeHtml first.
QByteArray page(const char* title, const QByteArray& nonce, const QByteArray& body) {
    return QByteArray("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>") +
           title + " \xC2\xB7 ZELV</title><style nonce=\"" + nonce + "\">" + kStyle +
           "</style></head><body><div class=\"card\"><h1>" + title + "</h1>" + body + "</div></body></html>";
}

// Submitting trims and uppercases the code in place before the browser sends it. For a pasted link
// the query is read first, and the part after # only when the query is empty; a token wins over a
// code. Text that is no URL makes the parser throw, which is swallowed so that a bare code still
// gets its turn: ab12cd leads to /pair?c=AB12CD.
const char kUnlockScript[] = R"JS(
document.getElementById('unlock').addEventListener('submit',function(e){
  var f=document.getElementById('c');f.value=f.value.trim().toUpperCase();});
document.getElementById('uselink').addEventListener('click',function(){
  var text=document.getElementById('link').value.trim();if(!text)return;
  var t=null,c=null;
  try{var u=new URL(text);var q=u.searchParams;
    if(!q.toString()&&u.hash)q=new URLSearchParams(u.hash.slice(1));
    t=q.get('t')||q.get('token');c=q.get('c')||q.get('pin')||q.get('code');}catch(err){}
  if(t){location.href='/pair?t='+encodeURIComponent(t);return;}
  if(c){location.href='/pair?c='+encodeURIComponent(c);return;}
  if(/^[A-Za-z0-9]{4,12}$/.test(text)){location.href='/pair?c='+encodeURIComponent(text.toUpperCase());return;}
  alert('Could not read a pairing code from that link.');});
)JS";

// The token is read from the page's address, t before c, and call() puts it in each body. The rows
// table names the types that use each input row; it drives both what retype() shows and which
// fields are sent, so a new type needs entries there. Plex, for example, shows server and pass,
// and its token travels as "password". Names and errors are set through textContent, so markup in
// them shows as plain text. After an add or import, load() runs again to refresh the list.
const char kFormScript[] = R"JS(
var q=new URLSearchParams(location.search);var token=q.get('t')||q.get('c')||'';
var labels={m3u:'M3U',xtream:'Xtream',stalker:'Stalker',custom:'Catalog',jellyfin:'Jellyfin',emby:'Emby',plex:'Plex',xmltv:'XMLTV'};
function msg(text,cls){var m=document.getElementById('msg');m.textContent=text;m.className=cls||'';}
function call(path,body){body.token=token;
  return fetch(path,{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify(body)})
    .then(function(r){return r.json();});}
function item(text,cls){var li=document.createElement('li');li.textContent=text;if(cls)li.className=cls;return li;}
function load(){var list=document.getElementById('list');
  call('/api/session',{}).then(function(j){if(!j||j.ok!==true)throw new Error((j&&j.error)||'Session failed');
    list.textContent='';if(!j.sources.length){list.appendChild(item('No sources on this device yet.'));return;}
    j.sources.forEach(function(s){list.appendChild(item((s.name||s.id)+' \u00b7 '+(labels[s.type]||s.type)));});})
  .catch(function(e){list.textContent='';list.appendChild(item(e.message,'err'));});}
function add(body){msg('Sending\u2026');call('/api/add',body).then(function(j){
  if(!j||j.ok!==true)throw new Error((j&&j.error)||'Failed');
  msg('Added "'+j.name+'" \u2014 saved on this device.','ok');load();}).catch(function(e){msg(e.message,'err');});}
var rows={url:['m3u','custom'],epg:['m3u'],server:['xtream','jellyfin','emby','plex','stalker','ministra'],
  user:['xtream','jellyfin','emby','stalker','ministra'],pass:['xtream','jellyfin','emby','plex','stalker','ministra'],alt:['xtream']};
function retype(){var t=document.getElementById('type').value;
  Object.keys(rows).forEach(function(k){document.getElementById('row-'+k).className='row'+(rows[k].indexOf(t)>=0?' on':'');});
  document.getElementById('user-label').textContent=t==='stalker'?'MAC address':'Username';
  document.getElementById('pass-label').textContent=t==='plex'?'X-Plex-Token':(t==='stalker'?'Serial (optional)':'Password');}
document.getElementById('type').addEventListener('change',retype);retype();
document.getElementById('addlink').addEventListener('click',function(){add({zelvLink:document.getElementById('zlink').value});});
document.getElementById('manual').addEventListener('submit',function(e){e.preventDefault();
  var t=document.getElementById('type').value;var v=function(id){return document.getElementById(id).value;};
  var b={type:t,name:v('name')};
  if(rows.url.indexOf(t)>=0)b.url=v('url');if(t==='m3u')b.epgUrl=v('epg');
  if(rows.server.indexOf(t)>=0){b.serverUrl=v('server');b.password=v('pass');}
  if(rows.user.indexOf(t)>=0)b.username=v('user');if(t==='xtream')b.alternateServerUrl=v('alt');add(b);});
document.getElementById('download').addEventListener('click',function(){msg('Exporting\u2026');
  call('/api/export',{}).then(function(j){if(!j||j.ok!==true)throw new Error((j&&j.error)||'Failed');
    var blob=new Blob([JSON.stringify(j.document,null,2)],{type:'application/json'});
    var a=document.createElement('a');a.href=URL.createObjectURL(blob);a.download='zelv-sources.json';a.click();
    msg('Downloaded '+(j.count||0)+' sources.','ok');}).catch(function(e){msg(e.message,'err');});});
document.getElementById('import').addEventListener('click',function(){msg('Importing\u2026');var doc;
  try{doc=JSON.parse(document.getElementById('json').value);}catch(e){msg(e.message,'err');return;}
  call('/api/import',{mode:document.getElementById('mode').value,document:doc}).then(function(j){
    if(!j||j.ok!==true)throw new Error((j&&j.error)||'Failed');
    msg('Imported '+j.count+' sources ('+j.mode+').','ok');load();}).catch(function(e){msg(e.message,'err');});});
var app=document.getElementById('applink');
if(app){var f=document.createElement('iframe');f.style.display='none';f.src=app.getAttribute('href');
  document.body.appendChild(f);setTimeout(function(){f.remove();},1500);}
load();
)JS";

// The body goes in unescaped, so it must be constant script text without a closing script tag,
// which would end the element early.
QByteArray script(const QByteArray& nonce, const char* body) {
    return "<script nonce=\"" + nonce + "\">" + body + "</script>";
}

} // namespace

// Escapes both kinds of quote, so the result fits a quoted attribute as well as element text. Each
// input character is looked at once, so the ampersands of the entities it adds are not escaped
// again.
QString escapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '"':
            out += u"&quot;";
            break;
        case '\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray newPageNonce() {
    // 18 bytes are a multiple of three, so the Base64 comes to 24 characters without "=" padding.
    // Each reply needs a fresh nonce: one known beforehand would no longer tell the page's own
    // script from a foreign one.
    unsigned char bytes[18];
    // Without random bytes the page is not built at all; there is no weaker fallback.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw ZelvError(QStringLiteral("No secure random bytes"));
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toBase64();
}

QList<std::pair<QByteArray, QByteArray>> pairingPageHeaders(const QByteArray& nonce, bool allowAppFrame) {
    // Everything starts closed, then single needs are opened: inline script and style by nonce,
    // fetch calls and forms to this same origin. form-action and base-uri are named because
    // default-src does not cover them. Barring base elements keeps relative paths such as
    // /api/session pointing at this device.
    QByteArray csp = "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" + nonce +
                     "'; connect-src 'self'; form-action 'self'; base-uri 'none'";
    // Needed for the hidden frame in which kFormScript tries the app link for 1.5 seconds. Without
    // it default-src blocks that frame and only the visible link remains, so pass true when the
    // form page gets an appPairLink.
    if (allowAppFrame) csp += "; frame-src zelv:";
    return {
        {"Referrer-Policy", "no-referrer"}, {"X-Frame-Options", "DENY"}, {"Content-Security-Policy", csp}};
}

QByteArray pairingInactiveHtml(const QByteArray& nonce) {
    // This page has no script, so its nonce serves only the style block.
    return page(
        "Pairing not active", nonce,
        "<p>Open <b>Sources \xE2\x86\x92 Pair device</b> on the TV or desktop, then come back to this "
        "address or scan the QR.</p><p class=\"muted\">The on-screen code lasts about 15 minutes.</p>");
}

QByteArray pairingUnlockHtml(const QByteArray& nonce, bool showError) {
    // The literal is split here because a hex escape takes in every hex digit that follows: the F
    // of "Fi" would be read as part of \x91. The same goes for the other splits before "Fi".
    QByteArray body = "<p>Same Wi\xE2\x80\x91"
                      "Fi as the TV. Enter the <b>6-character code</b> shown next to the QR, or paste a "
                      "pairing link.</p>";
    if (showError)
        body += "<p class=\"err\">That code or link is invalid. Check the TV screen and try again.</p>";
    // A plain GET form, so a typed code reaches /pair as c even if the script does not run; only
    // the uppercasing and the link field depend on it. The maximum of 12 characters matches the
    // longest bare code the script takes.
    body += "<form id=\"unlock\" method=\"get\" action=\"/pair\"><label for=\"c\">Pairing code</label>"
            "<input id=\"c\" name=\"c\" class=\"pin\" maxlength=\"12\" autocomplete=\"one-time-code\" "
            "autocapitalize=\"characters\" spellcheck=\"false\" autofocus placeholder=\"ABC123\">"
            "<button type=\"submit\">Unlock</button></form>"
            "<div class=\"divider\">or paste a link</div><label for=\"link\">QR / pairing link</label>"
            "<input id=\"link\" type=\"url\" placeholder=\"zelv://pair?h=\xE2\x80\xA6 or "
            "https://\xE2\x80\xA6/pair#\xE2\x80\xA6\">"
            "<button type=\"button\" id=\"uselink\">Use link</button>"
            "<p class=\"muted\">Tip: scan the QR on the TV with your camera \xE2\x80\x94 if ZELV is not "
            "installed, "
            "choose <i>Continue in browser</i>.</p>";
    // Comes after the form because the script looks its elements up by id as soon as it runs;
    // placed earlier it would find null.
    body += script(nonce, kUnlockScript);
    return page("Enter pairing code", nonce, body);
}

QByteArray pairingFormHtml(const QByteArray& nonce, const std::optional<QString>& appPairLink) {
    QByteArray body = "<p>Same Wi\xE2\x80\x91"
                      "Fi. Credentials stay on your LAN \xE2\x80\x94 no account.</p>";
    // The script tries the app only if it finds the element "applink", so without a link there is
    // neither a button nor a hidden frame. Escaping turns the ampersands between link parameters
    // into entities, which the browser turns back when it reads the attribute.
    if (appPairLink) {
        body += "<a class=\"app\" id=\"applink\" href=\"" + escapeHtml(*appPairLink).toUtf8() +
                "\">Open in ZELV</a> to push or pull sources from the app on this phone."
                "<p class=\"muted\">No ZELV yet? Stay here and use the form below \xE2\x80\x94 same "
                "Wi\xE2\x80\x91"
                "Fi only.</p>";
    }
    // The ids and option values are a contract with kFormScript: each "row-" id pairs with a key
    // of its rows table, the option values are the type names it compares and sends, and a missing
    // id would stop the script with an error. The mode values go to /api/import unchanged.
    body +=
        "<div class=\"divider\">sources on this device</div><ul id=\"list\"><li>Loading\xE2\x80\xA6</li></ul>"
        "<button type=\"button\" id=\"download\">Download sources JSON</button>"
        "<div class=\"divider\">add one source</div><label for=\"zlink\">Paste a <code>zelv://add</code> "
        "link</label><input id=\"zlink\" type=\"url\" "
        "placeholder=\"zelv://add?type=custom&amp;url=\xE2\x80\xA6\">"
        "<button type=\"button\" id=\"addlink\">Add from link</button>"
        "<div class=\"divider\">or fill in manually</div><form id=\"manual\">"
        "<label for=\"type\">Type</label><select id=\"type\"><option value=\"m3u\">M3U playlist</option>"
        "<option value=\"xtream\">Xtream Codes</option><option value=\"stalker\">Stalker / Ministra</option>"
        "<option value=\"custom\">Custom JSON catalog</option><option value=\"jellyfin\">Jellyfin</option>"
        "<option value=\"emby\">Emby</option><option value=\"plex\">Plex (URL + token)</option></select>"
        "<label for=\"name\">Display name (optional)</label><input id=\"name\">"
        "<div class=\"row\" id=\"row-url\"><label for=\"url\">URL</label><input id=\"url\" "
        "placeholder=\"https://\xE2\x80\xA6\"></div>"
        "<div class=\"row\" id=\"row-epg\"><label for=\"epg\">EPG URL (optional)</label><input "
        "id=\"epg\"></div>"
        "<div class=\"row\" id=\"row-server\"><label for=\"server\">Server URL</label>"
        "<input id=\"server\" placeholder=\"http://192.168.\xE2\x80\xA6\"></div>"
        "<div class=\"row\" id=\"row-user\"><label id=\"user-label\" for=\"user\">Username</label><input "
        "id=\"user\"></div>"
        "<div class=\"row\" id=\"row-pass\"><label id=\"pass-label\" for=\"pass\">Password</label>"
        "<input id=\"pass\" type=\"password\"></div>"
        "<div class=\"row\" id=\"row-alt\"><label for=\"alt\">Alternate server (optional)</label><input "
        "id=\"alt\"></div>"
        "<button type=\"submit\">Add &amp; sync</button></form>"
        "<div class=\"divider\">or paste sources JSON</div><label "
        "for=\"json\"><code>zelv-sources.json</code> "
        "export</label><textarea id=\"json\" rows=\"5\" placeholder=\"{&quot;kind&quot;: "
        "&quot;zelv-sources&quot;, "
        "\xE2\x80\xA6\"></textarea><label for=\"mode\">Import mode</label><select id=\"mode\">"
        "<option value=\"merge\">Merge (add / update)</option><option value=\"replace\">Replace all "
        "sources</option>"
        "</select><button type=\"button\" id=\"import\">Import sources</button><p id=\"msg\"></p>";
    // Runs retype() and load() right away, so the rows, the list and the message line must already
    // be in the page.
    body += script(nonce, kFormScript);
    return page("Pair with this device", nonce, body);
}

} // namespace zelv
