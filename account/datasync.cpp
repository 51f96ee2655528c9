/*
 * Sends the account requests and turns each answer into a success flag plus a text to show. Each
 * request is stamped, signed and handed to Send, which does the blocking GET; Conclude then looks
 * up the text by action and result code and leaves it as the last error. Register and login differ
 * only in the action name, so both run through Enter. The Action enum, the columns of kResults and
 * the entries of kActs share one index and must keep one order.
 */
#include "account/datasync.h"

#include "core/smencrypt.h"
#include "core/supportlog.h"

#include <array>
#include <exception>

namespace {

// The column is the Action value, so texts[1] belongs to login. A new action needs a column here,
// an entry in kActs and a place in the enum at the same position.
struct TResultRow {
    int code;
    std::array<const char16_t*, 5> texts; // register, login, mpwd, fpwd, feedback
};

// Result codes and their texts per action; nullptr where an action has none.
const TResultRow kResults[] = {
    {1,
     {u"注册成功！", u"用户登录成功！", u"修改密码成功！", u"密码找回请求已发送！", u"回馈成功！"}},
    {0,
     {u"系统异常，未知错误！", u"登录失败，系统未知错误！", u"修改密码失败，系统未知错误！",
      u"密码找回请求失败，系统未知错误！", u"用户回馈失败，系统未知错误！"}},
    {-1,
     {u"参数格式错误！", u"参数格式无效！", u"参数格式无效！", u"参数格式无效！",
      u"参数格式无效！"}},
    {-2,
     {u"注册帐号已存在！", u"此账号已被禁用！", u"原密码错误！", u"您所请求的账号不存在！",
      nullptr}},
    {-3,
     {nullptr, u"无此账号或密码错误，请检查您的输入！", u"登录回话已失效，请重新登录！", nullptr,
      u"验证key无效，请重新登录！"}},
    {-4,
     {u"无效版本号，此版本已废弃，请下载最新！", u"当前版本不可用，请下载最新版！",
      u"当前版本不可用，请下载最新版！", nullptr, nullptr}},
    {-5,
     {u"无效签名！", u"系统异常，签名错误！", u"系统异常，签名错误！", u"系统异常，签名错误！",
      u"系统异常，签名错误！"}},
};

// Indexed by Action as well: if this order drifted from the table's, a request would go out under
// one name and be explained with another action's text.
const QString kActs[] = {QStringLiteral("register"), QStringLiteral("login"),
                         QStringLiteral("mpwd"), QStringLiteral("fpwd"),
                         QStringLiteral("feedback")};

// A row with nullptr for the action counts as no match. ResultText(1, -2) gives the login text for
// a disabled account; ResultText(3, -3) meets nullptr and ends empty. The action must be 0 to 4,
// since it indexes the array directly.
QString ResultText(int action, int code) {
    for (const TResultRow& row : kResults)
        if (row.code == code && row.texts[action])
            return QString::fromUtf16(row.texts[action]);
    return {};
}

} // namespace

using namespace ServiceProtocol;

// An unknown action name gives the same empty text as a code without one. Callers can compare the
// result with GetLastError() to recognise one particular refusal, as TCliContext does for an
// existing account.
QString DataSyncResultText(const QString& act, int code) {
    for (int i = 0; i < 5; ++i)
        if (kActs[i] == act)
            return ResultText(i, code);
    return {};
}

TDataSync::TDataSync(TSWObject* AOwner, const QString& AWebSite, const TWebSettings& web)
    : TSWObject(AOwner), FWebSite(AWebSite),
      FIdHttp(std::make_unique<THttpClient>(web, THttpClient::DefaultUserAgent)) {}

TDataSync::~TDataSync() = default;

TAnswer TDataSync::Send(const QString& act, const TParams& params) {
    const THttpResponse response = FIdHttp->Get(BuildUrl(FWebSite, act, params));
    // Overwritten by each request, so a reason left by an earlier failure disappears once an
    // answer arrives.
    FTransportError = response.ok ? QString() : response.error;
    // A failed transfer also becomes an answer here, with code -999, so the callers need only one
    // path through Conclude.
    TAnswer answer = ReadAnswer(response);
    // The action and its result code only: the parameters hold the password or session key.
    SupportLog::Info(QStringLiteral("service"),
                     QStringLiteral("%1 -> %2%3")
                         .arg(act)
                         .arg(answer.code)
                         .arg(response.ok ? QString() : QStringLiteral(" (no answer)")));
    return answer;
}

bool TDataSync::Conclude(Action action, const TAnswer& answer) {
    // failureText is set only with code -999, which has no row in kResults, so the lookup below
    // cannot replace it.
    if (!answer.failureText.isEmpty())
        FLastError = answer.failureText;
    const QString text = ResultText(action, answer.code);
    if (!text.isEmpty())
        FLastError = text;
    return answer.code == 1;
}

bool TDataSync::Enter(const QString& act, const QString& account, const QString& password,
                      TUser& user, const QString& version) {
    // Filled before the request: after a refusal the caller still has id, pass and email, while
    // the cleared sessionKey shows that there is no login.
    user.id = account;
    user.pass = password;
    user.email = account;
    user.sessionKey.clear();
    try {
        // The request carries the MD5 digest; the password itself stays in user.pass.
        const QString p = StrToMD5(password);
        // The same t must go into the signature and the parameters, so it is taken once and kept.
        const QString t = TimeStamp();
        // The digest depends on the order of the values, so this order is part of the protocol and
        // must not be rearranged.
        const QString sign = Sign({account, p, ProductTag, version, t});
        const TAnswer answer = Send(act, {{QStringLiteral("u"), account},
                                          {QStringLiteral("p"), p},
                                          {QStringLiteral("pt"), ProductTag},
                                          {QStringLiteral("v"), version},
                                          {QStringLiteral("t"), t},
                                          {QStringLiteral("sign"), sign}});
        // The action name picks the column of texts: "register" uses its own, and another name
        // falls back to the login texts.
        if (!Conclude(act == kActs[Register] ? Register : Login, answer))
            return false;
        user.sessionKey = answer.Text(u"v");
        return true;
    } catch (const std::exception&) {
        // Replaces whatever text was set before the exception, so the caller sees a plain false
        // with a network message.
        FLastError = QStringLiteral("网络故障，在线登录失败！");
        return false;
    }
}

bool TDataSync::UserRegister(const QString& account, const QString& password, TUser& user,
                             const QString& version) {
    return Enter(kActs[Register], account, password, user, version);
}

bool TDataSync::UserLogin(const QString& account, const QString& password, TUser& user,
                          const QString& version) {
    return Enter(kActs[Login], account, password, user, version);
}

// Sends both passwords as digests and signs them together with the session key, so a login must
// come first. newKey is written only on success; from then on the caller should use it in place of
// sessionKey.
bool TDataSync::AltPassword(const QString& account, const QString& sessionKey,
                            const QString& oldPassword, const QString& newPassword,
                            QString& newKey) {
    const QString p = StrToMD5(oldPassword);
    const QString np = StrToMD5(newPassword);
    const QString t = TimeStamp();
    const QString sign = Sign({account, sessionKey, p, np, t});
    const TAnswer answer = Send(kActs[ModifyPassword], {{QStringLiteral("u"), account},
                                                        {QStringLiteral("k"), sessionKey},
                                                        {QStringLiteral("p"), p},
                                                        {QStringLiteral("np"), np},
                                                        {QStringLiteral("t"), t},
                                                        {QStringLiteral("sign"), sign}});
    if (!Conclude(ModifyPassword, answer))
        return false;
    newKey = answer.Text(u"v");
    return true;
}

// Takes no session key, so it can run without a login; only the account and the time stamp are
// signed.
bool TDataSync::FindPassword(const QString& account) {
    const QString t = TimeStamp();
    const QString sign = Sign({account, t});
    const TAnswer answer = Send(
        kActs[FindPass],
        {{QStringLiteral("u"), account}, {QStringLiteral("t"), t}, {QStringLiteral("sign"), sign}});
    return Conclude(FindPass, answer);
}

bool TDataSync::FeedBack(const QString& sessionKey, const QString& text, QString& messageId) {
    const QString t = TimeStamp();
    // The text is not part of the signature.
    const QString sign = Sign({sessionKey, ProductTag, t});
    // The qa value is encoded in two layers: EncodeFeedback escapes and form-encodes it here, then
    // BuildUrl quotes it as JSON and percent-encodes the whole object.
    const TAnswer answer = Send(kActs[Feedback], {{QStringLiteral("k"), sessionKey},
                                                  {QStringLiteral("pt"), ProductTag},
                                                  {QStringLiteral("qa"), EncodeFeedback(text)},
                                                  {QStringLiteral("t"), t},
                                                  {QStringLiteral("sign"), sign}});
    if (!Conclude(Feedback, answer))
        return false;
    // On success v holds the id of the feedback message; after a refusal messageId keeps the
    // caller's value.
    messageId = answer.Text(u"v");
    return true;
}
