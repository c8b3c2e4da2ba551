/*
 * Shared database helpers that each open their own query on "Data_Base", plus text routines. Two
 * of the text routines edit SQL text: SubstituiTexto does plain replacement, and AlternaBlocosSQL
 * builds on it to comment named blocks out or back in. The picture helpers check a bitmap's header
 * before handing back its bytes. LeParametrosSessao reads the session's parameter rows and then
 * deletes them, so a second call finds only rows written since the first.
 */
#include "session/U_KERAN.h"

#include "platform/data/error.h"
#include "session/TextosSessao.h"

#include <cctype>

namespace {

// Upper case of a UTF-8 text: ASCII letters and the accented letters of Latin-1
// (U+00E0 to U+00FE, except the division sign), which is what Portuguese and Spanish
// names use.
std::string maiusculas(std::string texto) {
    // Only ASCII bytes and the second byte after a 0xC3 lead are changed. Any other byte at or
    // above 0x80 is copied as it is, so other multibyte letters keep their case.
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            texto[i] = static_cast<char>(std::toupper(c));
        } else if (c == 0xC3 && i + 1 < texto.size()) {
            const auto d = static_cast<unsigned char>(texto[i + 1]);
            // In UTF-8 the lower-case accented letters follow their upper-case forms by 0x20 in
            // the second byte. For example 0xC3 0xA7 becomes 0xC3 0x87, and 0xB7 is skipped
            // because it is the division sign.
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7)
                texto[i + 1] = static_cast<char>(d - 0x20);
            // The continuation byte has been handled, so it is skipped and never read again as a
            // lead byte.
            ++i;
        }
    }
    return texto;
}

} // namespace

data::DateTime DataHoraServidor() {
    data::Query q("Data_Base");
    q.SQL().Assign(session::textos::DataHoraServidor);
    q.Open();
    return q.FieldByName("Data").AsDateTime();
}

std::string NomeEmpresa(double empresa) {
    // A code of zero or less never reaches the database.
    if (empresa <= 0)
        return "<Todas>";
    data::Query q("Data_Base");
    q.SQL().Assign(session::textos::NomeEmpresa);
    q.ParamByName("empresa").SetAsFloat(empresa);
    q.Open();
    return maiusculas(q.FieldByName("NOME").AsString());
}

namespace {

// Bytes 0x28 0x00 0x00 0x00 read as 40; the caller must make sure at+3 is inside the blob.
std::int32_t littleEndian32(const kdb::Blob& b, std::size_t at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
        static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A Windows bitmap: the "BM" file header and an info header of at least 40 bytes
// (or the 12-byte core header) with a plausible size.
std::unique_ptr<TBitmap> bitmapFrom(const kdb::Blob& data) {
    // 26 bytes are enough to read the header size at offset 14 and the 16-bit sizes of the 12-byte
    // core header.
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    const std::int32_t headerSize = littleEndian32(data, 14);
    auto bmp = std::make_unique<TBitmap>();
    // The core header keeps width and height as 16-bit values at offsets 18 and 20.
    if (headerSize == 12) {
        bmp->Width = data[18] | data[19] << 8;
        bmp->Height = data[20] | data[21] << 8;
    } else if (headerSize >= 40 && data.size() >= 54) {
        bmp->Width = littleEndian32(data, 18);
        const std::int32_t h = littleEndian32(data, 22);
        // A negative height marks a top-down bitmap, so only its magnitude is kept.
        bmp->Height = h < 0 ? -h : h;
    } else {
        return nullptr;
    }
    if (bmp->Width <= 0 || bmp->Height <= 0)
        return nullptr;
    // The whole file, headers included, is kept as the picture's data.
    bmp->Data = data;
    return bmp;
}

} // namespace

std::unique_ptr<TBitmap> LogotipoEmpresa() {
    // Any failure only means there is no logo to show.
    try {
        data::Query q("Data_Base");
        q.SQL().Assign(session::textos::LogotipoEmpresa);
        q.Open();
        if (q.IsEmpty() || q.FieldByName("LOGOTIPO").IsNull())
            return nullptr;
        const kdb::Value& v = q.FieldByName("LOGOTIPO").Raw();
        if (v.kind() == kdb::Value::Kind::Blob)
            return bitmapFrom(v.blob());
        // A text column is copied byte by byte into a blob and then checked in the same way as a
        // real blob.
        if (v.kind() == kdb::Value::Kind::Text)
            return bitmapFrom(kdb::Blob(v.text().begin(), v.text().end()));
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

data::Variant EmpresaAtual() {
    data::Query q("Data_Base");
    q.SQL().Assign(session::textos::EmpresaAtual);
    q.Open();
    return data::Variant(q.FieldByName("EMPRESA").AsInteger());
}

data::Variant BuscaValorCampo(const std::string& tabela, const std::string& campo, const std::string& chave,
                              const std::string& condicao, const data::Variant& valor) {
    data::Query q("Data_Base");
    q.SQL().Assign(session::textos::BuscaValorCampo(tabela, campo, chave, condicao));
    // The value is always bound as text to the parameter named "1", whatever its type.
    q.ParamByName("1").SetAsString(valor.AsString());
    q.Open();
    // No matching row gives an empty Variant, not an error.
    if (q.IsEmpty())
        return data::Variant();
    return q.Fields(0).AsVariant();
}

bool RegistroAlterado(data::Query* query) {
    if (!query || !query->Active() || query->IsEmpty())
        return false;
    // The state is read once, and each field is judged by it. Blob fields count only through their
    // modified flag. In Edit state the other fields compare old and new values as text. In Insert
    // state any non-null field counts. In other states only blobs can report a change.
    const data::DataSetState state = query->State();
    for (int i = 0; i < query->FieldCount(); ++i) {
        const data::Field& f = query->Fields(i);
        if (f.IsBlob()) {
            if (f.Modified())
                return true;
        } else if (state == data::DataSetState::Edit) {
            if (f.OldValue().AsString() != f.NewValue().AsString())
                return true;
        } else if (state == data::DataSetState::Insert) {
            if (!f.IsNull())
                return true;
        }
    }
    return false;
}

std::string SubstituiTexto(const std::string& texto, const std::string& procura, const std::string& troca) {
    // An empty search text would match everywhere without moving forward, so the text is returned
    // as it is.
    if (procura.empty())
        return texto;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = texto.find(procura); at != std::string::npos; at = texto.find(procura, from)) {
        result.append(texto, from, at - from);
        result += troca;
        // The search resumes after the match, so matches never overlap: replacing "aa" with "b" in
        // "aaa" gives "ba".
        from = at + procura.size();
    }
    result.append(texto, from, std::string::npos);
    return result;
}

void AlternaBlocosSQL(data::Query& query, const std::vector<std::string>& blocos, bool ativar) {
    std::string texto = query.SQL().Text();
    for (const std::string& nome : blocos) {
        const std::string ativoInicio = "/*" + nome + "(I)*/";
        const std::string ativoFim = "/*" + nome + "(F)*/";
        const std::string inativoInicio = "/*" + nome + "(R)";
        const std::string inativoFim = nome + "(R)*/";
        const std::string& procuraInicio = ativar ? inativoInicio : ativoInicio;
        const std::string& procuraFim = ativar ? inativoFim : ativoFim;
        const std::string& trocaInicio = ativar ? ativoInicio : inativoInicio;
        const std::string& trocaFim = ativar ? ativoFim : inativoFim;
        // Each round converts the first pair it finds. The converted markers no longer match the
        // search texts, so the loop ends once no pair is left.
        for (;;) {
            const std::size_t inicio = texto.find(procuraInicio);
            const std::size_t fim = texto.find(procuraFim);
            if (inicio == std::string::npos || fim == std::string::npos)
                break;
            const std::size_t fimBloco = fim + procuraFim.size();
            // A closing tag before the opening one is a malformed text; stop rather
            // than loop over it.
            if (fimBloco <= inicio + procuraInicio.size())
                break;
            const std::string antes = texto.substr(0, inicio);
            std::string bloco = texto.substr(inicio, fimBloco - inicio);
            const std::string depois = texto.substr(fimBloco);
            bloco = SubstituiTexto(bloco, procuraInicio, trocaInicio);
            bloco = SubstituiTexto(bloco, procuraFim, trocaFim);
            // The marker texts hold no colons, so only the colons in the block's own SQL are
            // doubled or halved.
            bloco = ativar ? SubstituiTexto(bloco, "::", ":") : SubstituiTexto(bloco, ":", "::");
            texto = antes + bloco + depois;
        }
    }
    query.SQL().SetText(texto);
}

bool UtilizaIntegracaoApi(data::Query& query) {
    // Reads the query's current row, so the query must be open and must hold this column.
    return query.FieldByName("utiliza_integ_api_quorvale").AsInteger() == 1;
}

long long ModoOperacaoIntegracao(data::Query& query) {
    return query.FieldByName("modo_operacao_integracao").AsInteger();
}

std::string LeParametrosSessao() {
    std::string resultado;
    data::Query q("Data_Base");
    q.SQL().Assign(session::textos::LeParametrosSessao);
    q.Open();
    while (!q.Eof()) {
        // "*BDE*" is removed from each name. Every line, the last included, ends with a newline.
        resultado += SubstituiTexto(q.FieldByName("name").AsString(), "*BDE*", "") + "=" +
                     q.FieldByName("c_value").AsString() + "\n";
        q.Next();
    }
    // The read query is closed before the same object is reused for the delete statement.
    q.Close();
    q.SQL().Assign(session::textos::ApagaParametrosSessao);
    q.ExecSQL();
    return resultado;
}

data::Variant SeVariant(const data::Variant& condicao, const data::Variant& verdadeiro,
                        const data::Variant& falso) {
    return condicao.AsBoolean() ? verdadeiro : falso;
}
