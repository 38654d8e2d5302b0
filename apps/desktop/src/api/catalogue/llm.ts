import { call, type CallOptions, type JsonObject } from './request';

/** One non-streamed answer of the platform's OpenAI-compatible language model endpoint. */
export function chatCompletion(body: JsonObject, options?: CallOptions): Promise<unknown> {
  return call('POST', '/platform/llm/openai/v1/chat/completions', { body, options });
}
