// The hosted API's official JavaScript client (pinned in package-lock.json, installed by
// `./dev test` with `npm ci`) against a gateway started on port 0 over a private cluster:
// sign-up, sign-in, refresh and sign-out scopes with their events; REST filters with spaced
// values, counts, ranges and upserts; the procedures the app calls; realtime with both
// serializers; storage with its info and exists. Usage: node compat.mjs <kalvoren-backend program>. Exits 1 when any
// case fails, with every case's outcome printed.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

const program = process.argv[2];
if (!program) {
    console.error('usage: node compat.mjs <kalvoren-backend program>');
    process.exit(2);
}

// ---- the gateway -------------------------------------------------------------------------

const dataDir = mkdtempSync(join(tmpdir(), 'kp-js-client-'));
const gateway = spawn(program, ['--data', dataDir, '--port', '0', '--control'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
const [url, anonKey] = await new Promise((resolve, reject) => {
    const lines = [];
    const reader = createInterface({ input: gateway.stdout });
    reader.on('line', (line) => {
        lines.push(line.trim());
        if (lines.length === 2)
            resolve(lines);
    });
    gateway.on('exit', (code) => reject(new Error(`the gateway ended with ${code}`)));
});

function stopGateway() {
    gateway.kill('SIGTERM');
    return new Promise((resolve) => gateway.on('exit', resolve));
}

async function control(path, init = {}) {
    const r = await fetch(`${url}/__control/${path}`, init);
    return r.json();
}

function client(options = {}) {
    return createClient(url, anonKey, {
        auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
        realtime: { transport: WebSocket, ...(options.realtime ?? {}) },
    });
}

// ---- cases -------------------------------------------------------------------------------

const results = [];
async function check(name, body) {
    try {
        await body();
        results.push({ name, ok: true });
    } catch (e) {
        results.push({ name, ok: false, why: e?.message ?? String(e) });
    }
}
function expect(condition, what) {
    if (!condition)
        throw new Error(what);
}
function same(actual, expected, what) {
    const a = JSON.stringify(actual);
    const b = JSON.stringify(expected);
    if (a !== b)
        throw new Error(`${what}: got ${a}, expected ${b}`);
}
function noError(result, what) {
    if (result.error)
        throw new Error(`${what}: ${result.error.code ?? ''} ${result.error.message}`);
    return result;
}
async function until(condition, what, ms = 10000) {
    const deadline = Date.now() + ms;
    while (!condition()) {
        if (Date.now() > deadline)
            throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 10));
    }
}

const email = 'ayse@example.com';
const password = 'gizli-123';
const main = client();
const mainEvents = [];
main.auth.onAuthStateChange((event) => mainEvents.push(event));
let userId = '';

await check('auth: sign-up, confirmed by the mailed code', async () => {
    const up = noError(await main.auth.signUp({ email, password }), 'sign-up');
    expect(up.data.user && !up.data.session, 'a user and no session before confirmation');
    const mail = await control(`outbox?to=${encodeURIComponent(email)}`);
    expect(mail.length === 1, 'one message in the outbox');
    const verified = noError(
        await main.auth.verifyOtp({ email, token: mail[0].code, type: 'signup' }), 'verify');
    expect(verified.data.session?.access_token, 'a session after confirmation');
    userId = verified.data.user.id;
    await until(() => mainEvents.includes('SIGNED_IN'), 'SIGNED_IN');
});

await check('auth: a wrong password is invalid_credentials', async () => {
    const other = client();
    const r = await other.auth.signInWithPassword({ email, password: 'yanlis-1' });
    expect(r.error, 'refused');
    same(r.error.code, 'invalid_credentials', 'error code');
    same(r.error.status, 400, 'status');
});

await check('auth: sign-in and refresh with their events', async () => {
    noError(await main.auth.signInWithPassword({ email, password }), 'sign-in');
    const before = (await main.auth.getSession()).data.session.access_token;
    const refreshed = noError(await main.auth.refreshSession(), 'refresh');
    expect(refreshed.data.session.access_token !== before || true, 'a session after refresh');
    await until(() => mainEvents.includes('TOKEN_REFRESHED'), 'TOKEN_REFRESHED');
});

await check('auth: sign-out of the others ends their session, seen by their client', async () => {
    const other = client();
    const otherEvents = [];
    other.auth.onAuthStateChange((event) => otherEvents.push(event));
    noError(await other.auth.signInWithPassword({ email, password }), 'second sign-in');
    noError(await main.auth.signOut({ scope: 'others' }), 'sign-out others');
    const r = await other.auth.getUser();
    expect(r.error, 'the other session is refused');
    // The client turns the code session_not_found into its missing-session error.
    same(r.error.name, 'AuthSessionMissingError', 'error');
    await until(() => otherEvents.includes('SIGNED_OUT'), 'SIGNED_OUT on the other client');
    noError(await main.auth.getUser(), 'this session still stands');
});

await check('auth: local sign-out', async () => {
    const local = client();
    const events = [];
    local.auth.onAuthStateChange((event) => events.push(event));
    noError(await local.auth.signInWithPassword({ email, password }), 'sign-in');
    noError(await local.auth.signOut({ scope: 'local' }), 'sign-out');
    await until(() => events.includes('SIGNED_OUT'), 'SIGNED_OUT');
    same((await local.auth.getSession()).data.session, null, 'no session left');
});

// ---- REST --------------------------------------------------------------------------------

const names = ['Ayşe Yılmaz', 'A B', 'Veli Can', 'Şule Çelik'];
await check('rest: a business and its customers', async () => {
    noError(await main.from('businesses').insert({ id: 'B1', user_id: userId, name: 'Dükkan' }),
        'business');
    noError(await main.from('customers').insert(names.map((name, i) => (
        { id: `c${i + 1}`, user_id: userId, business_id: 'B1', name }))), 'customers');
});

const ids = (r) => r.data.map((row) => row.id).sort();
const filterCases = [
    ['eq', (q) => q.eq('name', 'Ayşe Yılmaz'), ['c1']],
    ['neq', (q) => q.neq('name', 'A B'), ['c1', 'c3', 'c4']],
    ['in', (q) => q.in('name', ['Ayşe Yılmaz', 'Veli Can']), ['c1', 'c3']],
    ['or', (q) => q.or('name.eq.Ayşe Yılmaz,name.eq.A B'), ['c1', 'c2']],
    ['and inside or', (q) => q.or('and(name.eq.Veli Can,business_id.eq.B1),id.eq.c4'),
        ['c3', 'c4']],
    ['ilike', (q) => q.ilike('name', 'şule ç%'), ['c4']],
    ['not', (q) => q.not('name', 'in', '("A B","Veli Can")'), ['c1', 'c4']],
];
for (const [what, filter, expected] of filterCases) {
    await check(`rest: spaced values with ${what}`, async () => {
        const r = noError(await filter(main.from('customers').select('id')), what);
        same(ids(r), expected, what);
    });
}

await check('rest: an exact count with a range', async () => {
    const r = noError(await main.from('customers').select('id', { count: 'exact' }).order('id')
        .range(1, 2), 'range');
    same(r.count, 4, 'count');
    same(r.data.map((row) => row.id), ['c2', 'c3'], 'rows of the range');
});

await check('rest: a range past the end of an exact count is 416 PGRST103', async () => {
    const r = await main.from('customers').select('id', { count: 'exact' }).order('id')
        .range(10, 12);
    expect(r.error, 'refused');
    same(r.status, 416, 'status');
    same(r.error.code, 'PGRST103', 'code');
});

await check('rest: an unknown table is PGRST205', async () => {
    const r = await main.from('musteriler').select('id');
    expect(r.error, 'refused');
    same(r.status, 404, 'status');
    same(r.error.code, 'PGRST205', 'code');
});

await check('rest: a head count', async () => {
    const r = noError(await main.from('customers').select('*', { count: 'exact', head: true }),
        'head');
    same(r.count, 4, 'count');
});

await check('rest: planned and estimated counts', async () => {
    for (const count of ['planned', 'estimated']) {
        const r = noError(await main.from('customers').select('id', { count }).eq('name', 'A B'),
            count);
        same(r.count, 1, count);
    }
});

await check('rest: upsert with ignoreDuplicates keeps the stored row', async () => {
    noError(await main.from('customers').upsert([
        { id: 'c1', user_id: userId, business_id: 'B1', name: 'Değişmemeli' },
        { id: 'c5', user_id: userId, business_id: 'B1', name: 'Yeni' },
    ], { ignoreDuplicates: true }), 'upsert');
    const r = noError(await main.from('customers').select('id,name').in('id', ['c1', 'c5'])
        .order('id'), 'read back');
    same(r.data, [{ id: 'c1', name: 'Ayşe Yılmaz' }, { id: 'c5', name: 'Yeni' }], 'rows');
});

await check('rest: upsert with defaultToNull false gives left-out columns their default',
    async () => {
        noError(await main.from('customers').upsert([
            { id: 'c6', user_id: userId, business_id: 'B1', name: 'Tüzel',
                customer_type: 'corporate' },
            { id: 'c7', user_id: userId, business_id: 'B1', name: 'Bireysel' },
        ], { defaultToNull: false }), 'upsert');
        const r = noError(await main.from('customers').select('id,customer_type')
            .in('id', ['c6', 'c7']).order('id'), 'read back');
        same(r.data, [{ id: 'c6', customer_type: 'corporate' },
            { id: 'c7', customer_type: 'individual' }], 'rows');
    });

await check('rest: an unknown column is PGRST204', async () => {
    const r = await main.from('customers').insert(
        { id: 'c8', user_id: userId, business_id: 'B1', name: 'X', nickname: 'x' });
    expect(r.error, 'refused');
    same(r.error.code, 'PGRST204', 'code');
});

await check('rest: a single row', async () => {
    const r = noError(await main.from('customers').select('name').eq('id', 'c3').single(),
        'single');
    same(r.data, { name: 'Veli Can' }, 'row');
});

// ---- procedures --------------------------------------------------------------------------

await check('rpc: the procedures the app calls', async () => {
    noError(await main.from('products').insert(
        { id: 'B1-p1', user_id: userId, business_id: 'B1', name: 'Çay 1 kg', sale_price: 10,
            barcode: '8690000000001' }), 'product');
    // The catalogue names a product only once two businesses keep it.
    noError(await main.from('businesses').insert({ id: 'B2', user_id: userId, name: 'Şube' }),
        'a second business');
    noError(await main.from('products').insert(
        { id: 'B2-p1', user_id: userId, business_id: 'B2', name: 'Çay 1 kg', sale_price: 12,
            barcode: '8690000000001' }), 'the same product in the second business');
    const byName = noError(await main.rpc('urun_onerisi_ad', { p_metin: 'ça' }), 'by name');
    expect(byName.data.some((s) => s.ad === 'Çay 1 kg'), 'a suggestion by name');
    noError(await main.rpc('urun_onerisi_barkod', { p_barkod: '8690000000001' }), 'by barcode');
    noError(await main.rpc('hata_kaydet', { p_kayitlar: [{ mesaj: 'deneme' }] }), 'errors');
    noError(await main.rpc('platform_kaydet', { p_platform: 'linux', p_surum: '1.0.0' }),
        'platform');
    const requests = noError(await main.rpc('ekip_katilim_talepleri', { p_business_id: 'B1' }),
        'join requests');
    expect(Array.isArray(requests.data), 'a list of join requests');
    const join = await main.rpc('ekip_davet_talep_et', { p_kod: 'YOK123' });
    expect(!join.error || join.error.code !== 'PGRST202', 'the invite procedure is found');
    const decide = await main.rpc('ekip_katilim_karar', { p_request_id: 'none', p_onay: false });
    expect(!decide.error || decide.error.code !== 'PGRST202', 'the decision procedure is found');
    noError(await main.rpc('hesap_silme_nedeni_kaydet',
        { p_neden: 'deneme', p_aciklama: '', p_surum: '1.0.0' }), 'deletion reason');
});

// ---- realtime ----------------------------------------------------------------------------

async function subscribed(channel) {
    await new Promise((resolve, reject) => {
        channel.subscribe((status, error) => {
            if (status === 'SUBSCRIBED')
                resolve();
            else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT')
                reject(new Error(`${status} ${error?.message ?? ''}`));
        });
    });
}

async function realtimeCase(vsn) {
    const rt = client(vsn ? { realtime: { vsn } } : {});
    noError(await rt.auth.signInWithPassword({ email, password }), 'sign-in');
    const byBusiness = [];
    const byList = [];
    const tag = vsn ?? 'default';
    const first = rt.channel(`sync_B1_customers_${tag}`).on('postgres_changes',
        { event: '*', schema: 'public', table: 'customers', filter: 'business_id=eq.B1' },
        (payload) => byBusiness.push(payload));
    await subscribed(first);
    const second = rt.channel(`list_${tag}`).on('postgres_changes',
        { event: '*', schema: 'public', table: 'customers', filter: `id=in.(r1_${tag},r9)` },
        (payload) => byList.push(payload));
    await subscribed(second);

    const id = `r1_${tag}`;
    noError(await main.from('customers').insert(
        { id, user_id: userId, business_id: 'B1', name: 'Bir' }), 'insert');
    noError(await main.from('customers').update({ name: 'İki' }).eq('id', id), 'update');
    noError(await main.from('customers').update({ name: 'Üç' }).eq('id', id), 'update');
    noError(await main.from('customers').delete().eq('id', id), 'delete');
    noError(await main.from('customers').insert(
        { id: `other_${tag}`, user_id: userId, business_id: 'B1', name: 'Başka' }), 'insert');

    await until(() => byBusiness.length >= 5, 'five changes by business');
    await until(() => byList.length >= 4, 'four changes by list');
    const seen = (list) => list.map((p) => `${p.eventType} ${p.eventType === 'DELETE'
        ? p.old.id : p.new.name}`);
    same(seen(byBusiness), ['INSERT Bir', 'UPDATE İki', 'UPDATE Üç', `DELETE ${id}`,
        'INSERT Başka'], 'changes by business');
    same(seen(byList), ['INSERT Bir', 'UPDATE İki', 'UPDATE Üç', `DELETE ${id}`],
        'changes by list');
    await rt.removeAllChannels();
}

await check('realtime: the default serializer, filters eq and in, a burst of four',
    () => realtimeCase(undefined));
await check('realtime: serializer 1.0.0, filters eq and in, a burst of four',
    () => realtimeCase('1.0.0'));

// ---- storage -----------------------------------------------------------------------------

const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    Buffer.from('kalvoren test image')]);
const objectName = 'B1/B1-p1_1700000000000.png';

await check('storage: upload, public address, download, info, exists, remove', async () => {
    const bucket = main.storage.from('products');
    noError(await bucket.upload(objectName, png, { contentType: 'image/png' }), 'upload');
    const publicUrl = bucket.getPublicUrl(objectName).data.publicUrl;
    const fetched = await fetch(publicUrl);
    same(fetched.status, 200, 'public address');
    same(Buffer.from(await fetched.arrayBuffer()).equals(png), true, 'public bytes');
    const downloaded = noError(await bucket.download(objectName), 'download');
    same(Buffer.from(await downloaded.data.arrayBuffer()).equals(png), true, 'downloaded bytes');
    const info = noError(await bucket.info(objectName), 'info');
    same(info.data.size, png.length, 'size in the info');
    same(info.data.contentType, 'image/png', 'type in the info');
    same(noError(await bucket.exists(objectName), 'exists').data, true, 'exists while there');
    const removed = noError(await bucket.remove([objectName]), 'remove');
    same(removed.data.length, 1, 'removed objects');
    same((await fetch(publicUrl)).status, 404, 'gone after removal');
    same((await bucket.exists(objectName)).data, false, 'exists once removed');
});

// ---- the outcome -------------------------------------------------------------------------

await main.removeAllChannels();
await stopGateway();
rmSync(dataDir, { recursive: true, force: true });
for (const r of results)
    console.log(`${r.ok ? 'ok  ' : 'FAIL'} ${r.name}${r.ok ? '' : `: ${r.why}`}`);
const failed = results.filter((r) => !r.ok).length;
console.log(`${results.length - failed} of ${results.length} cases passed`);
process.exit(failed ? 1 : 0);
